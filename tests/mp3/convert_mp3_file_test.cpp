// The MP3 route as a whole with a scripted reader: each way the decoding can
// end, its trace lines, its result and what reaches the output file.
#include "mp3/convert_mp3_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "audio/model_profile.h"
#include "os/sound/media_reader_pcm_type.h"
#include "os/sound/resampler_soxr.h"
#include "support/scripted_media_reader.h"

namespace {

// A failing status used where only its being a failure matters; the traces print it as "hr =
// 0x80004005".
constexpr os::MediaStatus kSomeFailure = static_cast<os::MediaStatus>(0x80004005u);

// 2205 frames of 16-bit stereo: 50 ms at 44100 Hz.
std::vector<std::uint8_t> StereoSample() { return std::vector<std::uint8_t>(2205 * 4, 0x10); }

// A successful read that carries 8820 bytes of sample, with the flags given.
ScriptedRead Sample(std::uint32_t flags = 0) {
  ScriptedRead read;
  read.flags = flags;
  read.sample = StereoSample();
  return read;
}

// A read that carries no sample, only a status and flags.
ScriptedRead Read(os::MediaStatus status, std::uint32_t flags) {
  ScriptedRead read;
  read.status = status;
  read.flags = flags;
  return read;
}

// One run of the whole route: the script adjusts the factory and the reader before the factory
// takes the reader, and the remaining fields are what must come out.
struct RouteCase {
  const char* name;
  std::function<void(ScriptedMediaReaderFactory&, ScriptedMediaReader&)> script;
  std::string trace;
  bool result;
  std::vector<std::u16string> boxes;
  std::uintmax_t outputBytes;  // 0: no output file
};

// Lets Google Test name a failing parameter by its case name instead of dumping its bytes.
void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

class ConvertMp3FileTest : public testing::TestWithParam<RouteCase> {
 protected:
  void SetUp() override {
    // Each case gets its own directory, named after it, and any leftover from an earlier run is
    // removed first, so a stale output file cannot pass the existence check.
    directory_ = std::filesystem::path(testing::TempDir()) /
                 (std::string("sonvexa_mp3_route_") + GetParam().name);
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::filesystem::path directory_;
};

TEST_P(ConvertMp3FileTest, TracesAndResult) {
  const RouteCase& c = GetParam();
  ScriptedMediaReaderFactory factory;
  auto reader = std::make_unique<ScriptedMediaReader>();
  reader->type = std::make_unique<os::PcmMediaType>(44100, 2);
  // The script runs while this test still holds the reader, so it can replace the type or the
  // reads before ownership moves to the factory.
  c.script(factory, *reader);
  factory.reader = std::move(reader);

  const std::filesystem::path output = directory_ / "usersound.dat";
  std::string trace;
  // Every trace line is stored with a newline so the expected traces can be compared as one
  // string.
  const progress::Reporter reporter{
      .traceLine = [&](std::string_view line) { (trace += line) += '\n'; }};
  os::SoxrResamplerFactory resamplers;
  const ModelProfile profile = LookupModelProfile(u"KM520S");  // 44100 Hz
  const ConversionTarget target{.sampleRate = profile.sampleRate,
                                .byteLimit = OutputByteLimit(profile, SoundKind::kUserSound),
                                .excerpt = {}};
  // The opened path and the name used in summaries are passed separately: the factory must see
  // exactly this path, and summaries carry the second name as their subject.
  const std::filesystem::path input = "/music/\xE6\x9B\xB2.mp3";
  const std::expected<PcmData, ConversionFailure> source =
      DecodeMp3File(input, target, factory, resamplers, reporter, u"/music/\u66f2.mp3");
  // Converting and saving runs only when decoding succeeded; otherwise the decoding failure is
  // passed on unchanged.
  const std::expected<void, ConversionFailure> converted =
      source ? ConvertAndSave(*source, target, output, resamplers, reporter, u"in.mp3")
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
  // Every case, including the one where no reader can be made, opens this path exactly once.
  EXPECT_EQ(factory.openedPaths, std::vector<std::filesystem::path>{input});
  // An expected size of 0 means the route must leave no output file behind.
  if (c.outputBytes == 0) {
    EXPECT_FALSE(std::filesystem::exists(output));
  } else {
    ASSERT_TRUE(std::filesystem::exists(output));
    EXPECT_EQ(std::filesystem::file_size(output), c.outputBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertMp3FileTest,
    testing::Values(
        RouteCase{"ReaderCannotBeCreated",
                  [](ScriptedMediaReaderFactory& f, ScriptedMediaReader&) {
                    // The factory fails, so the trace names the input path and the decoding never
                    // starts.
                    f.openStatus = kSomeFailure;
                  },
                  "Error opening input file: /music/\xE6\x9B\xB2.mp3\n", false, {}, 0},
        RouteCase{"ConfigurationStepFails",
                  [](ScriptedMediaReaderFactory&, ScriptedMediaReader& r) {
                    // The configuration call at index 1, the selection of the first audio stream,
                    // fails, and its status is traced in hexadecimal.
                    r.failure = {{1, static_cast<os::MediaStatus>(0xC00D36B4u)}};
                  },
                  "Failed, hr = 0xC00D36B4\n", false, {}, 0},
        RouteCase{"FormatRecordCannotBeMade",
                  [](ScriptedMediaReaderFactory&, ScriptedMediaReader& r) {
                    auto type = std::make_unique<ScriptedMediaType>();
                    type->recordStatus = kSomeFailure;
                    r.type = std::move(type);
                  },
                  "Failed, hr = 0x80004005\n", false, {}, 0},
        RouteCase{"ReadFailsInTheMiddle",
                  [](ScriptedMediaReaderFactory&, ScriptedMediaReader& r) {
                    // A negative status is traced as its 32-bit two's complement: -5 prints as
                    // 0xFFFFFFFB.
                    r.reads = {Sample(), Sample(), Read(-5, 0)};
                  },
                  "Failed, hr = 0xFFFFFFFB\n", false, {}, 0},
        // The data before the change form a complete image, which is converted.
        RouteCase{"TypeChangeInTheMiddle",
                  [](ScriptedMediaReaderFactory&, ScriptedMediaReader& r) {
                    // The third sample is not written, so the decoded image holds 2 x 8820 = 17640
                    // bytes and the saved file holds 8820.
                    r.reads = {Sample(), Sample(), Sample(os::kReadMediaTypeChanged)};
                  },
                  "Type change - not supported by WAVE file format.\n"
                  "Wrote 17640 bytes of audio data.\n",
                  true, {}, 8820},
        RouteCase{"EmptyReadsAreSkipped",
                  [](ScriptedMediaReaderFactory&, ScriptedMediaReader& r) {
                    // Each read without a sample traces "No sample"; once the four scripted reads
                    // are used up, the reader reports the end of the input by itself.
                    r.reads = {Read(0, 0), Sample(), Read(0, 0), Sample()};
                  },
                  "No sample\nNo sample\nEnd of input file.\nWrote 17640 bytes of audio data.\n",
                  true, {}, 8820},
        // Three channels come in the extensible record, which the loader refuses.
        RouteCase{"ConversionRoutineRefusesTheImage",
                  [](ScriptedMediaReaderFactory&, ScriptedMediaReader& r) {
                    // Decoding succeeds with one 8820-byte sample; the failure and its single box
                    // come from the conversion, and no output file is written.
                    r.type = std::make_unique<os::PcmMediaType>(44100, 3, 0x7);
                    r.reads = {Sample()};
                  },
                  "End of input file.\nWrote 8820 bytes of audio data.\n", false,
                  {u"\u53d6\u308a\u6271\u3048\u306a\u3044\u30d5\u30a1\u30a4\u30eb\u5f62\u5f0f\u3067\u3059"},
                  0}),
    [](const testing::TestParamInfo<RouteCase>& info) { return info.param.name; });

}  // namespace
