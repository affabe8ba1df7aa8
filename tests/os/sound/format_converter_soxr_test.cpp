/*
 * Tests the soxr-based format converter. SuggestFormat either completes a requested PCM
 * destination, filling in its block alignment and bytes per second, or refuses it and leaves it as
 * it was. Here one or two channels of 8 or 16 bits are accepted; float tags, 24 bits, three
 * channels, zero values and overflowing rates are refused. A stream from OpenStream is used in a
 * fixed order: Size gives the byte estimate, then PrepareHeader, Convert and UnprepareHeader.
 * Convert must write exactly the estimated bytes, hold the rounded frame count, preserve a sine's
 * quality and leave no alias. With a limit, it may also work from only the start of the source.
 */
#include "os/sound/format_converter_soxr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "support/riff_builder.h"

namespace {

using os::WaveFormat;

// ----- Suggestion -----

struct SuggestCase {
  const char* name;
  WaveFormat source;
  WaveFormat requested;
  // When false, blockAlign and avgBytesPerSec stay 0 and are never read, so refused cases give
  // only four fields.
  bool accepted;
  std::uint16_t blockAlign = 0;        // of the completed destination
  std::uint32_t avgBytesPerSec = 0;
};

// The stale 176400 and 4 fit only stereo 44.1 kHz 16-bit, so each accepted case shows
// SuggestFormat recomputing them. extraSize 18 must survive, because the expected format copies it
// from the request.
WaveFormat Request(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  // Block alignment and bytes per second as a caller may leave them: stale.
  return {.formatTag = 1, .channels = channels, .samplesPerSec = rate,
          .avgBytesPerSec = 176400, .blockAlign = 4, .bitsPerSample = bits, .extraSize = 18};
}

// The format is taken by value, so the change falls on a copy and kStereo48k stays as it was. The
// capture-free lambdas convert to the function pointer.
WaveFormat With(WaveFormat format, void (*change)(WaveFormat&)) {
  change(format);
  return format;
}

// gtest prints a parameter through this overload, so failures show the case name instead of a byte
// dump.
void PrintTo(const SuggestCase& c, std::ostream* out) { *out << c.name; }

class SuggestFormatTest : public testing::TestWithParam<SuggestCase> {};

TEST_P(SuggestFormatTest, CompletesWhatItCanConvertAndRefusesTheRest) {
  os::SoxrFormatConverter converter;
  WaveFormat destination = GetParam().requested;
  // SuggestFormat writes into its second argument, so a local copy is passed to keep GetParam()
  // intact for the comparisons below.
  const bool accepted = converter.SuggestFormat(GetParam().source, destination);
  ASSERT_EQ(accepted, GetParam().accepted);
  if (!accepted) {
    // A refusal must leave the request untouched, and opening a stream for that same pair must
    // fail as well.
    EXPECT_EQ(destination, GetParam().requested);
    EXPECT_EQ(converter.OpenStream(GetParam().source, GetParam().requested), nullptr);
    return;
  }
  // On acceptance only the two derived fields may differ from the request. For example,
  // MonoSixteen is 1 channel × 2 bytes = 2, and 2 × 44100 = 88200.
  WaveFormat expected = GetParam().requested;
  expected.blockAlign = GetParam().blockAlign;
  expected.avgBytesPerSec = GetParam().avgBytesPerSec;
  EXPECT_EQ(destination, expected);
  EXPECT_NE(converter.OpenStream(GetParam().source, destination), nullptr);
}

const WaveFormat kStereo48k = riff::Pcm(2, 48000, 16);

// EightBitDestination gives 1 × 1 byte = block 1 and 22050 bytes per second.
// BytesPerSecondOverflow needs 2 × 2 × 4000000000 = 16000000000, which is beyond a 32-bit field.
// SourceWrongBlockAlign gives 2 where stereo 16-bit needs 4.
INSTANTIATE_TEST_SUITE_P(
    Formats, SuggestFormatTest,
    testing::Values(
        SuggestCase{"MonoSixteen", kStereo48k, Request(1, 44100, 16), true, 2, 88200},
        SuggestCase{"Mono32k", riff::Pcm(1, 8000, 8), Request(1, 32000, 16), true, 2, 64000},
        SuggestCase{"KeepChannels", kStereo48k, Request(2, 44100, 16), true, 4, 176400},
        SuggestCase{"EightBitDestination", riff::Pcm(2, 96000, 24), Request(1, 22050, 8), true, 1, 22050},
        SuggestCase{"ThirtyTwoBitSource", riff::Pcm(6, 44100, 32), Request(1, 44100, 16), true, 2, 88200},
        SuggestCase{"SourceFloatTag", With(kStereo48k, [](WaveFormat& f) { f.formatTag = 3; }),
                    Request(1, 44100, 16), false},
        SuggestCase{"SourceNoChannels", With(kStereo48k, [](WaveFormat& f) { f.channels = 0; f.blockAlign = 0; }),
                    Request(1, 44100, 16), false},
        SuggestCase{"SourceZeroRate", With(kStereo48k, [](WaveFormat& f) { f.samplesPerSec = 0; }),
                    Request(1, 44100, 16), false},
        SuggestCase{"SourceTwelveBits", With(riff::Pcm(1, 8000, 16), [](WaveFormat& f) { f.bitsPerSample = 12; }),
                    Request(1, 44100, 16), false},
        SuggestCase{"SourceNoBits", With(riff::Pcm(1, 8000, 16), [](WaveFormat& f) { f.bitsPerSample = 0; }),
                    Request(1, 44100, 16), false},
        SuggestCase{"SourceWrongBlockAlign", With(kStereo48k, [](WaveFormat& f) { f.blockAlign = 2; }),
                    Request(1, 44100, 16), false},
        SuggestCase{"DestinationFloatTag", kStereo48k,
                    With(Request(1, 44100, 16), [](WaveFormat& f) { f.formatTag = 3; }), false},
        SuggestCase{"DestinationTwentyFourBits", kStereo48k, Request(1, 44100, 24), false},
        SuggestCase{"DestinationThreeChannels", kStereo48k, Request(3, 44100, 16), false},
        SuggestCase{"DestinationNoChannels", kStereo48k, Request(0, 44100, 16), false},
        SuggestCase{"DestinationZeroRate", kStereo48k, Request(1, 0, 16), false},
        SuggestCase{"BytesPerSecondOverflow", riff::Pcm(2, 8000, 16), Request(2, 4000000000u, 16), false}),
    [](const testing::TestParamInfo<SuggestCase>& info) { return std::string(info.param.name); });

// ----- Conversion -----

// Converts `source` bytes of `from` into the completed format `to`, checking
// that the size estimate is exactly what the conversion writes.
std::vector<std::uint8_t> ConvertAll(const WaveFormat& from, WaveFormat to, const std::string& source) {
  os::SoxrFormatConverter converter;
  // The destination is completed first, because OpenStream is given the completed format, as the
  // suggest test does.
  EXPECT_TRUE(converter.SuggestFormat(from, to));
  auto stream = converter.OpenStream(from, to);
  EXPECT_NE(stream, nullptr);
  if (!stream) return {};
  std::size_t estimate = 0;
  // Size turns the source byte count into the exact destination byte count, and the checks below
  // hold Convert to it.
  EXPECT_TRUE(stream->Size(source.size(), estimate));
  std::vector<std::uint8_t> out(estimate + 16, 0xAB);  // room to spot an overrun
  os::ConversionHeader header;
  header.source = reinterpret_cast<const std::uint8_t*>(source.data());
  header.sourceLength = source.size();
  header.destination = out.data();
  header.destinationLength = out.size();
  EXPECT_TRUE(stream->PrepareHeader(header));
  EXPECT_TRUE(stream->Convert(header));
  // Unprepare comes before the checks, so a header is never left prepared when an expectation
  // fails.
  stream->UnprepareHeader(header);
  // The written length must equal the estimate, not merely fit the buffer.
  EXPECT_EQ(header.destinationLengthUsed, estimate);
  for (std::size_t i = estimate; i < out.size(); ++i) EXPECT_EQ(out[i], 0xAB) << "overrun at " << i;
  out.resize(estimate);
  return out;
}

// Reads little-endian signed 16-bit pairs scaled into [-1, 1). A trailing odd byte is ignored.
std::vector<double> Samples16(const std::vector<std::uint8_t>& bytes) {
  std::vector<double> values;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    values.push_back(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)) / 32768.0);
  }
  return values;
}

// outFrames is frames × toRate / fromRate rounded to the nearest, halves up. For Up8To44, 1000 ×
// 44100 / 8000 = 5512.5 gives 5513. For Down96To32, 4096 / 3 = 1365.33 gives 1365.
struct LengthCase {
  const char* name;
  std::uint32_t fromRate;
  std::uint32_t toRate;
  std::size_t frames;
  std::size_t outFrames;
};

void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.name; }

class ConversionLengthTest : public testing::TestWithParam<LengthCase> {};

TEST_P(ConversionLengthTest, WritesRoundedFramesExactly) {
  const WaveFormat from = riff::Pcm(2, GetParam().fromRate, 16);
  // The trailing 2 asks for a stereo sine, so each frame is four bytes, matching `from`.
  const auto sine = riff::Sine16(440, GetParam().fromRate, GetParam().frames, 0.5, 2);
  // A partial last frame (two bytes of four) is left out.
  const auto out = ConvertAll(from, Request(1, GetParam().toRate, 16), riff::Pcm16(sine) + "xy");
  // The destination is mono 16-bit, so each frame is two bytes.
  EXPECT_EQ(out.size(), 2 * GetParam().outFrames);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ConversionLengthTest,
    testing::Values(LengthCase{"Empty", 48000, 44100, 0, 0},
                    LengthCase{"OneFrame", 48000, 44100, 1, 1},
                    LengthCase{"Down48To44", 48000, 44100, 123457, 113426},
                    LengthCase{"Down44To32", 44100, 32000, 44101, 32001},
                    LengthCase{"Down96To32", 96000, 32000, 4096, 1365},
                    LengthCase{"Up8To44HalfRoundsUp", 8000, 44100, 1000, 5513},
                    LengthCase{"Up11To32", 11025, 32000, 4095, 11886},
                    LengthCase{"SameRate", 44100, 44100, 50001, 50001}),
    [](const testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

// Equal rate, channels and depth must give the source bytes unchanged.
TEST(ConversionTest, SameRateSixteenBitMonoIsCopiedExactly) {
  const auto sine = riff::Sine16(1000, 44100, 20000, 0.9);
  const std::string source = riff::Pcm16(sine);
  const auto out = ConvertAll(riff::Pcm(1, 44100, 16), Request(1, 44100, 16), source);
  EXPECT_EQ(std::string(out.begin(), out.end()), source);
}

TEST(ConversionTest, OppositeChannelsCancelInTheMixDown) {
  std::vector<std::int16_t> samples;
  for (int i = 0; i < 1000; ++i) {
    samples.push_back(static_cast<std::int16_t>(i * 31));
    samples.push_back(static_cast<std::int16_t>(-i * 31));
  }
  // 1000 frames × 32000 / 48000 = 666.67, rounded to 667 mono frames. Every left sample is the
  // negative of its right, so the mix is expected to be exact silence.
  const auto out = ConvertAll(riff::Pcm(2, 48000, 16), Request(1, 32000, 16), riff::Pcm16(samples));
  ASSERT_EQ(out.size(), 2u * 667);
  for (double value : Samples16(out)) EXPECT_EQ(value, 0.0);
}

// Two separate converters over the same input must give identical bytes.
TEST(ConversionTest, OutputIsDeterministic) {
  const auto sine = riff::Sine16(3000, 48000, 30000, 0.7, 2);
  const std::string source = riff::Pcm16(sine);
  EXPECT_EQ(ConvertAll(riff::Pcm(2, 48000, 16), Request(1, 44100, 16), source),
            ConvertAll(riff::Pcm(2, 48000, 16), Request(1, 44100, 16), source));
}

// The difference between the converted sine and the exact one, in dB below
// the sine's power, over the middle of the sound.
double SignalToNoise(const std::vector<double>& converted, double frequency, double rate,
                     double amplitude) {
  // Only the middle 80% is summed, leaving out the filter's start and end. The exact sine is
  // compared at the output rate, so a delay in the output would count as noise.
  double signal = 0;
  double noise = 0;
  for (std::size_t i = converted.size() / 10; i < converted.size() * 9 / 10; ++i) {
    const double exact = amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate);
    signal += exact * exact;
    noise += (converted[i] - exact) * (converted[i] - exact);
  }
  return 10 * std::log10(signal / noise);
}

TEST(ConversionQualityTest, SineSurvivesFortyEightToFortyFourKilohertz) {
  // 1 kHz at -3 dBFS, 24-bit source so that its own rounding does not count.
  const double amplitude = std::pow(10.0, -3.0 / 20);
  std::string source;
  for (int i = 0; i < 48000; ++i) {
    // 8388607 is the 24-bit full scale, 2^23 - 1.
    const auto value = static_cast<std::int32_t>(
        std::lround(amplitude * 8388607 * std::sin(2 * std::numbers::pi * 1000 * i / 48000)));
    // A 24-bit sample is written as its low two bytes little-endian, then its top byte.
    source += riff::Le16(static_cast<std::uint16_t>(value & 0xFFFF)).substr(0, 2);
    source += static_cast<char>((value >> 16) & 0xFF);
  }
  const auto out = Samples16(ConvertAll(riff::Pcm(1, 48000, 24), Request(1, 44100, 16), source));
  // 48000 frames at 48 kHz give exactly 44100 frames at 44.1 kHz.
  ASSERT_EQ(out.size(), 44100u);
  EXPECT_GE(SignalToNoise(out, 1000, 44100, amplitude), 90.0);
}

// The level of `frequency` in the middle of a sound, in dBFS: one bin of a
// Hann-windowed DFT, scaled so that a full-scale sine reads 0.
double LevelAt(const std::vector<double>& sound, double frequency, double rate) {
  // The Hann window sums to about half its length, so 2·|bin| / windowSum gives the sine's
  // amplitude. A full-scale sine reads 1, which is 0 dB.
  const std::size_t begin = sound.size() / 10;
  const std::size_t end = sound.size() * 9 / 10;
  double re = 0;
  double im = 0;
  double windowSum = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i - begin) / (end - begin));
    const double phase = 2 * std::numbers::pi * frequency * i / rate;
    windowSum += window;
    re += window * sound[i] * std::cos(phase);
    im += window * sound[i] * std::sin(phase);
  }
  // The 1e-12 floor keeps an empty bin at -240 dB rather than the log of zero.
  return 20 * std::log10(std::max(2 * std::hypot(re, im) / windowSum, 1e-12));
}

TEST(ConversionQualityTest, ToneAboveTheNewNyquistLeavesNoAlias) {
  // 20 kHz would fold to 32 - 20 = 12 kHz if the resampler let it through.
  const auto tone = riff::Sine16(20000, 44100, 44100, std::pow(10.0, -1.0 / 20));
  // 20 kHz is above the 16 kHz Nyquist of 32 kHz.
  const auto out = Samples16(ConvertAll(riff::Pcm(1, 44100, 16), Request(1, 32000, 16), riff::Pcm16(tone)));
  EXPECT_LE(LevelAt(out, 12000, 32000), -90.0);
  // The same measure sees a tone that passes.
  const auto passed = riff::Sine16(12000, 44100, 44100, std::pow(10.0, -1.0 / 20));
  const auto kept = Samples16(ConvertAll(riff::Pcm(1, 44100, 16), Request(1, 32000, 16), riff::Pcm16(passed)));
  // A 12 kHz tone at -1 dBFS is below the new Nyquist and should come through within 0.1 dB. This
  // shows the -90 dB reading above is not a failure of LevelAt itself.
  EXPECT_NEAR(LevelAt(kept, 12000, 32000), -1.0, 0.1);
}

// ----- Header misuse -----

class StreamHeaderTest : public testing::Test {
 protected:
  // Mono 48 kHz to 44.1 kHz. The header is filled with its full buffers, and each test changes
  // only what it examines.
  void SetUp() override {
    WaveFormat to = Request(1, 44100, 16);
    ASSERT_TRUE(converter_.SuggestFormat(riff::Pcm(1, 48000, 16), to));
    stream_ = converter_.OpenStream(riff::Pcm(1, 48000, 16), to);
    ASSERT_NE(stream_, nullptr);
    header_.source = source_.data();
    header_.sourceLength = source_.size();
    header_.destination = destination_.data();
    header_.destinationLength = destination_.size();
  }

  os::SoxrFormatConverter converter_;
  std::unique_ptr<os::ConversionStream> stream_;
  // 960 bytes of mono 16-bit silence.
  std::vector<std::uint8_t> source_ = std::vector<std::uint8_t>(960, 0);  // 480 frames
  // 480 × 44100 / 48000 = 441 frames exactly, which is 882 bytes, so the buffer fits the output
  // with no spare room.
  std::vector<std::uint8_t> destination_ = std::vector<std::uint8_t>(882, 0);
  os::ConversionHeader header_;
};

// Convert on an unprepared header fails, and so does preparing a header twice. Once prepared, a
// header can be converted more than once, and each time it uses the whole source.
TEST_F(StreamHeaderTest, ConvertNeedsAPreparedHeader) {
  EXPECT_FALSE(stream_->Convert(header_));
  ASSERT_TRUE(stream_->PrepareHeader(header_));
  EXPECT_FALSE(stream_->PrepareHeader(header_)) << "already prepared";
  EXPECT_TRUE(stream_->Convert(header_));
  EXPECT_EQ(header_.sourceLengthUsed, 960u);
  EXPECT_EQ(header_.destinationLengthUsed, 882u);
  EXPECT_TRUE(stream_->Convert(header_)) << "a stream converts again";
}

TEST_F(StreamHeaderTest, RefusesADestinationTooShortAndNullBuffers) {
  // 880 bytes is one frame short of the 882 needed, so the refusal comes at Convert, not at
  // Prepare.
  header_.destinationLength = 880;
  ASSERT_TRUE(stream_->PrepareHeader(header_));
  EXPECT_FALSE(stream_->Convert(header_));
  stream_->UnprepareHeader(header_);
  header_.destination = nullptr;
  // A null destination is refused as soon as PrepareHeader is called.
  EXPECT_FALSE(stream_->PrepareHeader(header_));
}

}  // namespace

// ----- Bounded conversion -----

// A source of which the buffer holds only the start: the limit decides how
// much of it the conversion may need.
class BoundedStreamTest : public testing::Test {
 protected:
  // Converts 2 s of 48 kHz noise to the first `limitBytes` bytes at 44.1 kHz,
  // from a buffer holding only `heldFrames` of its frames.
  bool ConvertStart(std::size_t heldFrames, std::size_t limitBytes,
                    std::vector<std::uint8_t>& out) {
    // sourceLength covers only the held frames, and sourceFullLength gives the size of the whole
    // sound. destinationLimit caps how much output is asked for.
    WaveFormat to = Request(1, 44100, 16);
    EXPECT_TRUE(converter_.SuggestFormat(from_, to));
    auto stream = converter_.OpenStream(from_, to);
    if (!stream) return false;
    out.assign(limitBytes, 0);
    os::ConversionHeader header;
    header.source = source_.data();
    header.sourceLength = heldFrames * from_.blockAlign;
    header.sourceFullLength = source_.size();
    header.destination = out.data();
    header.destinationLength = out.size();
    header.destinationLimit = limitBytes;
    EXPECT_TRUE(stream->PrepareHeader(header));
    const bool converted = stream->Convert(header);
    stream->UnprepareHeader(header);
    return converted;
  }

  os::SoxrFormatConverter converter_;
  const WaveFormat from_ = riff::Pcm(2, 48000, 16);
  // 96000 stereo 16-bit frames, 2 s at 48 kHz. A linear congruential step puts its top byte into
  // each byte, so the noise is the same on every run.
  std::vector<std::uint8_t> source_ = [] {
    std::vector<std::uint8_t> bytes(96000 * 4);
    std::uint32_t state = 1;
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
    return bytes;
  }();
};

TEST_F(BoundedStreamTest, TheStartIsTheWholeConversionCut) {
  const std::string all(source_.begin(), source_.end());
  const std::vector<std::uint8_t> whole = ConvertAll(from_, Request(1, 44100, 16), all);
  // 44100 bytes of mono 16-bit is 22050 frames, so SourceFramesNeeded is asked for that frame
  // count.
  const std::size_t limit = 44100;  // 0.5 s
  const std::uint64_t needed = converter_.SourceFramesNeeded(from_, Request(1, 44100, 16), limit / 2);
  ASSERT_LT(needed, 96000u);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(ConvertStart(static_cast<std::size_t>(needed), limit, out));
  // The bounded output must match the start of the full conversion byte for byte.
  EXPECT_TRUE(std::equal(out.begin(), out.end(), whole.begin()));
}

TEST_F(BoundedStreamTest, FailsWhenTheBufferEndsBeforeWhatTheLimitNeeds) {
  // Silence in place of the missing frames would change the result.
  std::vector<std::uint8_t> out;
  // 0.5 s of output already spans 24000 frames at 48 kHz, so 20000 held frames cannot be enough.
  EXPECT_FALSE(ConvertStart(20000, 44100, out));
}
