// PcmData::Load on arbitrary bytes, then PcmConverter::Convert of what loaded
// into every model's target format (16-bit mono at 32 or 44.1 kHz) through the
// real libsoxr converter.
//
// Invariants: every box is an "ERROR" box with one of the loader's or the
// converter's texts; a failed load shows at least one box and leaves the
// object empty; a loaded sound has format tag 1 and no more sample bytes than
// the input; a successful conversion gives exactly the completed target
// format and round(frames * rate / source rate) frames.
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <spanstream>
#include <string>

#include "audio/model_profile.h"
#include "audio/pcm_converter.h"
#include "audio/pcm_data.h"
#include "fuzz/conversion_limits.h"
#include "fuzz/fuzz_support.h"
#include "support/scripted_message_boxes.h"

namespace {

// One model of each rate: its profile gives the target format.
constexpr const char16_t* kModels[] = {u"KIRU413P", u"KM520S"};

bool IsKnownBox(const os::MessageBoxRequest& box) {
  static const std::set<std::u16string> kTexts = {
      u"取り扱えないファイル形式です", u"既にファイルが読み込まれています",
      u"既に初期化済みです",         u"変換が開始できません",
      u"変換が実行できません",       u"メモリが不足しています",
  };
  return box.caption == u"ERROR" && box.buttons == os::MessageButtons::Ok &&
         box.owner == nullptr && kTexts.contains(box.text);
}

void CheckBoxes(const ScriptedMessageBoxes& boxes) {
  for (const auto& box : boxes.shown) FUZZ_CHECK(IsKnownBox(box), "unexpected message box");
}

void ConvertTo(const PcmData& source, const char16_t* model) {
  const std::uint32_t rate = LookupModelProfile(model).sampleRate;
  const std::uint64_t expected =
      fuzz::ConvertedBytes(source.Format(), source.Samples().size(), rate);
  if (expected > fuzz::kMostConvertedBytes) return;

  os::WaveFormat target = source.Format();
  target.channels = 1;
  target.samplesPerSec = rate;
  target.bitsPerSample = 16;
  PcmData destination;
  destination.SetFormat(target);
  destination.SetModelName(model);

  ScriptedMessageBoxes boxes;
  PcmConverter converter;
  const bool converted = converter.Convert(source, destination);
  CheckBoxes(boxes);
  if (!converted) {
    FUZZ_CHECK(boxes.shown.size() == 1, "a failed conversion shows exactly one box");
    FUZZ_CHECK(!destination.IsLoaded(), "a failed conversion loads the destination");
    return;
  }
  FUZZ_CHECK(boxes.shown.empty(), "a successful conversion shows a box");
  FUZZ_CHECK(destination.IsLoaded(), "a converted destination is not loaded");
  const os::WaveFormat& format = destination.Format();
  FUZZ_CHECK(format.formatTag == 1 && format.channels == 1 && format.samplesPerSec == rate &&
                 format.bitsPerSample == 16 && format.blockAlign == 2 &&
                 format.avgBytesPerSec == rate * 2,
             "the completed format is not 16-bit mono at the model's rate");
  FUZZ_CHECK(destination.Samples().size() == expected, "the converted length is wrong");

  // The converter serves one conversion only.
  ScriptedMessageBoxes again;
  PcmData other;
  other.SetFormat(target);
  FUZZ_CHECK(!converter.Convert(source, other), "a second conversion succeeded");
  FUZZ_CHECK(again.Texts() == std::vector<std::u16string>{u"既に初期化済みです"},
             "a second conversion does not say it is already initialised");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ispanstream stream(std::span<const char>(reinterpret_cast<const char*>(data), size));
  PcmData source;
  bool loaded = false;
  {
    ScriptedMessageBoxes boxes;
    loaded = source.Load(stream);
    CheckBoxes(boxes);
    FUZZ_CHECK(loaded == boxes.shown.empty(), "a load shows a box if and only if it fails");
  }
  FUZZ_CHECK(source.IsLoaded() == loaded, "the loaded flag disagrees with the result");
  if (!loaded) return 0;
  FUZZ_CHECK(source.Format().formatTag == 1, "a format tag other than 1 loaded");
  FUZZ_CHECK(source.Samples().size() <= size, "more sample bytes than the input holds");

  {
    // A loaded object refuses a second load.
    ScriptedMessageBoxes boxes;
    std::ispanstream again(std::span<const char>(reinterpret_cast<const char*>(data), size));
    FUZZ_CHECK(!source.Load(again), "a loaded object loaded again");
    FUZZ_CHECK(boxes.Texts() == std::vector<std::u16string>{u"既にファイルが読み込まれています"},
               "a second load does not say the file is already loaded");
  }
  for (const char16_t* model : kModels) ConvertTo(source, model);
  return 0;
}
