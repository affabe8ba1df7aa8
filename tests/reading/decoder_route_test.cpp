// The MP3 route as a whole with a scripted reader: each way the decoding can
// end, its trace lines, its result and what reaches the output file.
#include "reading/decoder_route.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "audio/model_profile.h"
#include "os/sound/resampler_soxr.h"
#include "support/scripted_media_reader.h"

namespace {

// Any failing code serves here: the factory's open error is traced by path only, without the code.
constexpr os::MediaError kSomeFailure = static_cast<os::MediaError>(0x80004005u);

// 2205 frames of 16-bit stereo: 50 ms at 44100 Hz.
std::vector<std::uint8_t> StereoSample() { return std::vector<std::uint8_t>(2205 * 4, 0x10); }

// Wraps one 8820-byte block as a scripted read; two of them give the 17640 bytes the traces
// report.
ScriptedRead Sample() { return StereoSample(); }

struct RouteCase {
  const char* name;
  // Runs before the reader is handed to the factory, setting the factory's open error or the
  // reader's layout and read sequence.
  std::function<void(ScriptedMediaReaderFactory&, ScriptedMediaReader&)> script;
  std::string trace;
  bool result;
  std::vector<std::u16string> boxes;
  std::uintmax_t outputBytes;  // 0: no output file
};

void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

class DecodeSongFileTest : public testing::TestWithParam<RouteCase> {
 protected:
  // Each case gets its own directory named after it, removed first so a file left by an earlier
  // run cannot pass the existence check.
  void SetUp() override {
    directory_ = std::filesystem::path(testing::TempDir()) /
                 (std::string("sonvexa_decoder_route_") + GetParam().name);
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::filesystem::path directory_;
};

TEST_P(DecodeSongFileTest, TracesAndResult) {
  const RouteCase& c = GetParam();
  ScriptedMediaReaderFactory factory;
  auto reader = std::make_unique<ScriptedMediaReader>();
  // The script must run before the move on the next line, which leaves reader empty.
  c.script(factory, *reader);
  factory.reader = std::move(reader);

  const std::filesystem::path output = directory_ / "usersound.dat";
  std::string trace;
  const progress::Reporter reporter{
      .traceLine = [&](std::string_view line) { (trace += line) += '\n'; }};
  os::SoxrResamplerFactory resamplers;
  const ModelProfile profile = LookupModelProfile(u"KM520S");  // 44100 Hz
  const ConversionTarget target{.sampleRate = profile.sampleRate,
                                .byteLimit = OutputByteLimit(profile, SoundKind::kUserSound),
                                .excerpt = {}};
  // Non-ASCII path given as UTF-8 bytes; the trace prints these bytes, while the failure subject
  // is the separate UTF-16 text passed last.
  const std::filesystem::path input = "/music/\xE6\x9B\xB2.mp3";
  const std::expected<PcmData, ConversionFailure> source =
      DecodeSongFile(input, target, factory, resamplers, reporter, u"/music/\u66f2.mp3");
  // ConvertAndSave runs only on a decoded source; a decoding failure is carried through unchanged,
  // so one result covers both steps.
  const std::expected<void, ConversionFailure> converted =
      source ? ConvertAndSave(*source, target, {.path = output.native()}, resamplers, reporter, u"in.mp3")
             : std::unexpected(source.error());
  EXPECT_EQ(trace, c.trace);
  EXPECT_EQ(converted.has_value(), c.result);
  std::vector<std::u16string> boxes;
  if (!converted) {
    for (const os::BoxMessage& box : converted.error().boxes) boxes.push_back(box.text);
    if (boxes.empty()) {
      // The decoding's own failures show no box: the summary names the input
      // and the step.
      EXPECT_EQ(converted.error().why.subject, u"/music/\u66f2.mp3");
      EXPECT_TRUE(converted.error().why.step == "open" || converted.error().why.step == "decode");
    }
  }
  EXPECT_EQ(boxes, c.boxes);
  // The factory opens the input exactly once, with the path as given, even in the cases that fail.
  EXPECT_EQ(factory.openedPaths, std::vector<std::filesystem::path>{input});
  // Zero means no file may exist, so a refused conversion, like three channels after a successful
  // decode, must not leave a partial file.
  if (c.outputBytes == 0) {
    EXPECT_FALSE(std::filesystem::exists(output));
  } else {
    ASSERT_TRUE(std::filesystem::exists(output));
    EXPECT_EQ(std::filesystem::file_size(output), c.outputBytes);
  }
}

// A read failure of -5 is traced as its 32-bit two's complement 0xFFFFFFFB, and an open failure's
// code is traced in the same hex form. A type change ends the reading like the stream's end: the
// two samples before it, 17640 bytes, are converted and the file holds 8820 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeSongFileTest,
    testing::Values(
        RouteCase{"ReaderCannotBeCreated",
                  [](ScriptedMediaReaderFactory& f, ScriptedMediaReader&) {
                    f.openError = kSomeFailure;
                  },
                  "Error opening input file: /music/\xE6\x9B\xB2.mp3\n", false, {}, 0},
        RouteCase{"AudioStreamCannotBeOpened",
                  [](ScriptedMediaReaderFactory&, ScriptedMediaReader& r) {
                    r.opened = std::unexpected(static_cast<os::MediaError>(0xC00D36B4u));
                  },
                  "Failed, hr = 0xC00D36B4\n", false, {}, 0},
        RouteCase{"ReadFailsInTheMiddle",
                  [](ScriptedMediaReaderFactory&, ScriptedMediaReader& r) {
                    r.reads = {Sample(), Sample(), ReadFailure{-5}};
                  },
                  "Failed, hr = 0xFFFFFFFB\n", false, {}, 0},
        // The frames before the change are converted.
        RouteCase{"TypeChangeInTheMiddle",
                  [](ScriptedMediaReaderFactory&, ScriptedMediaReader& r) {
                    r.reads = {Sample(), Sample(), LayoutChange{}, Sample()};
                  },
                  "Type change - not supported by WAVE file format.\n"
                  "Wrote 17640 bytes of audio data.\n",
                  true, {}, 8820},
        RouteCase{"StreamEnds",
                  [](ScriptedMediaReaderFactory&, ScriptedMediaReader& r) {
                    r.reads = {Sample(), Sample()};
                  },
                  "End of input file.\nWrote 17640 bytes of audio data.\n", true, {}, 8820},
        // Three channels are refused as a WAV file of them is, once decoded.
        RouteCase{"ThreeChannelsAreRefused",
                  [](ScriptedMediaReaderFactory&, ScriptedMediaReader& r) {
                    r.opened = os::PcmLayout{.sampleRate = 44100, .channels = 3};
                    r.reads = {Sample()};
                  },
                  "End of input file.\nWrote 8820 bytes of audio data.\n", false,
                  {u"\u53d6\u308a\u6271\u3048\u306a\u3044\u30d5\u30a1\u30a4\u30eb\u5f62\u5f0f\u3067\u3059"},
                  0}),
    [](const testing::TestParamInfo<RouteCase>& info) { return info.param.name; });

// The sound handed to the conversion: the 16-bit format of the decoded
// layout, the bytes from the excerpt's start as far as the output needs,
// and the length of all that was decoded.
TEST(DecodeSongFileHoldTest, HoldsWhatTheExcerptReadsAndCountsTheWhole) {
  // 40 s of 8000 Hz stereo, in reads of half a second, every byte numbered.
  auto reader = std::make_unique<ScriptedMediaReader>();
  // 8000 Hz stereo at 16 bits makes 4 bytes a frame, so each 16000-byte read is 4000 frames, half
  // a second, and 80 reads are 40 s, 1280000 bytes.
  reader->opened = os::PcmLayout{.sampleRate = 8000, .channels = 2};
  std::vector<std::uint8_t> all;
  for (int read = 0; read < 80; ++read) {
    std::vector<std::uint8_t> frames(16000);
    // Each byte is its position times 7 modulo 251, so a slice taken at the wrong offset or out of
    // order fails the comparison.
    for (std::uint8_t& byte : frames) byte = static_cast<std::uint8_t>(all.size() * 7 % 251);
    all.insert(all.end(), frames.begin(), frames.end());
    reader->reads.push_back(std::move(frames));
  }
  ScriptedMediaReaderFactory factory;
  factory.reader = std::move(reader);
  os::SoxrResamplerFactory resamplers;
  // Output at 32000 Hz, limited to 10 × 32000 × 2 = 640000 bytes, with the excerpt starting 5 s
  // in.
  ConversionTarget target{.sampleRate = 32000, .byteLimit = 10 * 32000 * 2, .excerpt = {}};
  target.excerpt.startSeconds = 5.0;

  const std::expected<PcmData, ConversionFailure> source =
      DecodeSongFile("song.mp3", target, factory, resamplers, {.traceLine = {}}, u"song.mp3");
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(source->format, (os::PcmFormat{.channels = 2, .sampleRate = 8000,
                                           .bitsPerSample = 16, .blockAlign = 4}));
  EXPECT_EQ(source->fullSampleBytes, all.size());
  // heldFrom is a byte offset into the decoded source: 5 s × 8000 frames × 4 bytes = 160000, the
  // same number as 5 × 32000.
  EXPECT_EQ(source->heldFrom, 5u * 32000u);
  // needed is the end offset the conversion reads up to; it stays below the 1280000 bytes, so the
  // held bytes stop short of the end while fullSampleBytes still counts them all.
  const std::uint64_t needed = SourceBytesForOutput(source->format, target, resamplers);
  ASSERT_LT(needed, all.size());
  const std::vector<std::uint8_t> read(all.begin() + 5 * 32000,
                                       all.begin() + static_cast<std::ptrdiff_t>(needed));
  EXPECT_TRUE(source->samples == read);
}

}  // namespace
