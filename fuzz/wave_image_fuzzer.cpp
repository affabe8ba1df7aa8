// ConvertWaveImage on arbitrary bytes, writing the raw output file into a
// private folder.  The model and the output kind follow from the input's
// length, so every combination is reached without a selector byte.
//
// Invariants: a success leaves exactly the output file, of the converted
// length cut at the model's limit for the kind; a failure leaves the folder
// empty (no output, no temporary file) and has shown at least one box, or
// noted "no audio" for the summary when the image holds no sample.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <spanstream>
#include <system_error>

#include "selection/app_state.h"
#include "audio/conversion_routines.h"
#include "audio/model_profile.h"
#include "audio/pcm_data.h"
#include "fuzz/conversion_limits.h"
#include "fuzz/fuzz_support.h"
#include "os/message_boxes/message_detail.h"
#include "os/text/text_encoding.h"
#include "support/scripted_message_boxes.h"

namespace {

constexpr const char16_t* kModels[] = {u"KIRU413P", u"KM520S"};

std::ispanstream StreamOver(const std::uint8_t* data, std::size_t size) {
  return std::ispanstream(std::span<const char>(reinterpret_cast<const char*>(data), size));
}

// What converting the image must give, found by loading it on its own.
struct Expectation {
  bool loads = false;
  std::uint64_t converted = 0;    // bytes of the whole converted sound
  std::uint64_t outputBytes = 0;  // the converted bytes cut at the limit
};

Expectation Expect(const std::uint8_t* data, std::size_t size, const ModelProfile& profile,
                   int kind) {
  ScriptedMessageBoxes quiet;
  std::ispanstream stream = StreamOver(data, size);
  PcmData probe;
  Expectation expectation;
  expectation.loads = probe.Load(stream);
  if (!expectation.loads) return expectation;
  expectation.converted =
      fuzz::ConvertedBytes(probe.Format(), probe.Samples().size(), profile.sampleRate);
  const auto limit = static_cast<std::uint64_t>(kind == 1 ? profile.openingLimit
                                                          : profile.userSoundLimit);
  expectation.outputBytes = std::min(expectation.converted, limit);
  return expectation;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFolder folder;
  const std::filesystem::path output = folder.path() / "usersound.dat";

  g_modelName = kModels[size % 2];
  g_outputKind = static_cast<int>(size / 2 % 2);
  const ModelProfile profile = LookupModelProfile(g_modelName);
  const Expectation expected = Expect(data, size, profile, g_outputKind);
  if (expected.loads && expected.converted > fuzz::kMostConvertedBytes) return 0;

  ScriptedMessageBoxes boxes;
  std::ispanstream stream = StreamOver(data, size);
  (void)os::TakeNotedFailure();  // none left from an earlier input
  const bool written = ConvertWaveImage(stream, os::Utf8ToUtf16(output.string()));
  std::error_code error;
  if (written) {
    FUZZ_CHECK(boxes.shown.empty(), "a successful conversion shows a box");
    FUZZ_CHECK(expected.loads, "an image that does not load was converted");
    FUZZ_CHECK(std::filesystem::file_size(output, error) == expected.outputBytes && !error,
               "the output file has the wrong length");
    std::filesystem::remove(output, error);
    FUZZ_CHECK(!error, "the output file cannot be removed");
  } else {
    const std::optional<os::MessageDetail> noted = os::TakeNotedFailure();
    FUZZ_CHECK(!boxes.shown.empty() || (noted && noted->reason.starts_with("no audio")),
               "a failed conversion shows no box and notes no missing audio");
    for (const auto& box : boxes.shown) {
      FUZZ_CHECK(box.caption == u"ERROR" && box.owner == nullptr,
                 "a failure box is not an ERROR box without owner");
    }
  }
  FUZZ_CHECK(folder.Empty(), "a file was left behind");
  return 0;
}
