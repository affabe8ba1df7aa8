// The WAV route on arbitrary file contents: Convert() of an input file into
// an output file in a private folder, through the real libsoxr resampler.
// The model (32 or 44.1 kHz) and the sound kind follow from the input's
// length, so every combination is reached without a selector byte and the
// seeds stay plain WAV files.
//
// Invariants: a written output is exactly as long as the input's sound,
// loaded on its own as the route loads it, converts to, cut at the kind's
// limit, and nothing else is left in the folder; a failure leaves no output
// and no temporary file, ends in the summary box, and either shows a box of
// the loader's or the converter's before it or gives the summary a reason.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <spanstream>
#include <string>
#include <system_error>

#include "audio/excerpt_rendering.h"
#include "audio/model_profile.h"
#include "audio/pcm_data.h"
#include "convert/conversion.h"
#include "fuzz/conversion_limits.h"
#include "fuzz/fuzz_support.h"
#include "os/sound/media_reader_ffmpeg.h"
#include "os/sound/resampler_soxr.h"

namespace {

// One model of each rate.
constexpr const char16_t* kModels[] = {u"KIRU413P", u"KM520S"};

bool IsWorkBox(const os::BoxMessage& box) {
  static const std::set<std::u16string> kTexts = {
      u"取り扱えないファイル形式です", u"変換が開始できません", u"変換が実行できません",
      u"メモリが不足しています",
  };
  return box.caption == u"ERROR" && !box.ownedByFrontEnd && kTexts.contains(box.text);
}

// What the route must write for the input: the sound as it loads on its
// own, or nothing when it does not load.
struct Expectation {
  bool loads = false;
  std::uint64_t heldBytes = 0;    // source bytes the conversion holds
  std::uint64_t outputBytes = 0;  // the converted bytes cut at the limit
};

Expectation Expect(const std::uint8_t* data, std::size_t size, const ConversionTarget& target,
                   os::ResamplerFactory& resamplers) {
  std::ispanstream stream(std::span<const char>(reinterpret_cast<const char*>(data), size));
  // The route's bounds, with the held bytes capped just above what the
  // target converts: more held means the input is skipped.
  SampleBounds bounds = OutputSampleBounds(target, resamplers);
  bounds.keep = [keep = bounds.keep](const os::PcmFormat& format) {
    return std::min(keep(format), fuzz::kMostSourceBytes + 1);
  };
  const auto probe = LoadPcmData(stream, bounds, u"probe");
  if (!probe) return {};
  const std::uint64_t converted =
      fuzz::ConvertedBytes(probe->format, probe->fullSampleBytes, target.sampleRate);
  return {.loads = true,
          .heldBytes = probe->samples.size(),
          .outputBytes = std::min<std::uint64_t>(converted, target.byteLimit)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFolder folder;
  static os::SoxrResamplerFactory resamplers;
  static os::FfmpegMediaReaderFactory mediaReaders;
  const std::filesystem::path input = folder.path() / "input.wav";
  const std::filesystem::path output = folder.path() / "usersound.dat";
  {
    std::ofstream file(input, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_CHECK(file.good(), "the input file cannot be written");
  }

  const ModelProfile profile = LookupModelProfile(kModels[size % 2]);
  const SoundKind kind = size / 2 % 2 == 0 ? SoundKind::kUserSound : SoundKind::kOpening;
  const ConversionTarget target{.sampleRate = profile.sampleRate,
                                .byteLimit = OutputByteLimit(profile, kind),
                                .excerpt = {}};
  const Expectation expected = Expect(data, size, target, resamplers);
  if (expected.heldBytes > fuzz::kMostSourceBytes) return 0;

  const ConversionResult result =
      Convert({.input = input,
               .output = output,
               .profile = profile,
               .kind = kind,
               .excerpt = {},
               .reporter = {.traceLine = {}, .note = {}}},
              {.resamplers = resamplers, .mediaReaders = mediaReaders});
  FUZZ_CHECK(!result.messages.empty(), "a conversion ends without its summary box");
  std::error_code error;
  if (result.outcome == ConversionOutcome::kWritten) {
    FUZZ_CHECK(result.messages.size() == 1, "a written output shows more than the summary");
    FUZZ_CHECK(expected.loads, "an input that does not load was converted");
    FUZZ_CHECK(std::filesystem::file_size(output, error) == expected.outputBytes && !error,
               "the output file has the wrong length");
    std::filesystem::remove(output, error);
    FUZZ_CHECK(!error, "the output file cannot be removed");
  } else {
    FUZZ_CHECK(result.outcome == ConversionOutcome::kFailed, "a conversion neither wrote nor failed");
    const os::BoxMessage& summary = result.messages.back();
    FUZZ_CHECK(summary.text == u"出力に失敗しました" && summary.caption == u"ERROR",
               "a failure does not end in the failure summary");
    const std::span<const os::BoxMessage> work =
        std::span(result.messages).first(result.messages.size() - 1);
    for (const os::BoxMessage& box : work) FUZZ_CHECK(IsWorkBox(box), "an unexpected box");
    FUZZ_CHECK(!work.empty() || !summary.detail.reason.empty(),
               "a failure shows no box and gives no reason");
  }
  std::filesystem::remove(input, error);
  FUZZ_CHECK(folder.Empty(), "a file was left behind");
  return 0;
}
