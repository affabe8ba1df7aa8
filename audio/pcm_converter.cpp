#include "audio/pcm_converter.h"

#include <algorithm>
#include <new>

#include "audio/out_of_memory.h"
#include "os/message_boxes/message_boxes.h"
#include "os/service.h"

namespace {

constexpr char16_t kCannotStart[] = u"変換が開始できません";
constexpr char16_t kCannotRun[] = u"変換が実行できません";

}  // namespace

PcmConverter::PcmConverter() = default;
PcmConverter::~PcmConverter() = default;

bool PcmConverter::Convert(const PcmData& source, PcmData& destination,
                           std::size_t maxDestinationBytes) {
  if (stream_) {
    os::ShowError(u"既に初期化済みです");
    return false;
  }
  sourceFormat_ = source.Format();
  destinationFormat_ = destination.Format();

  os::FormatConverter& service = os::Service<os::FormatConverter>::Get();
  if (!service.SuggestFormat(sourceFormat_, destinationFormat_)) {
    os::ShowError(kCannotStart);
    return false;
  }
  stream_ = service.OpenStream(sourceFormat_, destinationFormat_);
  if (!stream_) {
    os::ShowError(kCannotStart);
    return false;
  }
  const std::span<const std::uint8_t> sourceSamples = source.Samples();
  std::size_t estimate = 0;
  if (!stream_->Size(source.FullSampleBytes(), estimate)) {
    os::ShowError(kCannotRun);
    return false;
  }
  // Room for the whole result, or for the frames up to the cut.
  const std::size_t frame = destinationFormat_.blockAlign != 0 ? destinationFormat_.blockAlign : 1;
  if (maxDestinationBytes < estimate) {
    estimate = std::min(estimate, (maxDestinationBytes + frame - 1) / frame * frame);
  }
  try {
    destination.samples_.assign(estimate, 0);
  } catch (const std::bad_alloc&) {
    ShowOutOfMemory();
    return false;
  }

  os::ConversionHeader header;
  header.source = sourceSamples.data();
  header.sourceLength = sourceSamples.size();
  header.sourceFullLength = source.FullSampleBytes();
  header.destination = destination.samples_.data();
  header.destinationLength = destination.samples_.size();
  header.destinationLimit = maxDestinationBytes;
  if (!stream_->PrepareHeader(header)) {
    os::ShowError(kCannotRun);
    return false;
  }
  const bool converted = stream_->Convert(header);
  stream_->UnprepareHeader(header);
  if (!converted) {
    os::ShowError(kCannotRun);
    return false;
  }

  destination.loaded_ = true;
  destination.format_ = destinationFormat_;
  return true;
}
