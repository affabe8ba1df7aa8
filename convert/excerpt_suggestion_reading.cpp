#include "convert/excerpt_suggestion_reading.h"

#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "audio/pcm_samples.h"
#include "convert/conversion.h"
#include "convert/route_choice.h"
#include "convert/song_features_listener.h"
#include "mp3/parallel_decoder.h"
#include "os/text/text_encoding.h"

namespace {

// Bytes of a WAV file loaded at a time.
constexpr std::uint64_t kWaveWindowBytes = 4 << 20;

// The MP3 route's decoding, in pieces where the conversion would cut it.
std::optional<suggest::SongFeatures> ReadMp3(const std::filesystem::path& input,
                                             os::MediaReaderFactory& readers,
                                             const progress::Reporter& reporter) {
  os::MediaReaderOpening opening = readers.Open(input);
  if (!opening) return std::nullopt;
  os::MediaReader& reader = **opening;
  const std::expected<os::PcmLayout, os::MediaError> layout = reader.OpenFirstAudioStream();
  if (!layout || layout->channels == 0 || layout->channels > 2 || layout->sampleRate == 0) {
    return std::nullopt;
  }
  const os::PcmFormat format{.channels = layout->channels,
                             .sampleRate = layout->sampleRate,
                             .bitsPerSample = 16,
                             .blockAlign = static_cast<std::uint16_t>(layout->FrameBytes())};
  const PieceLimits limits = MachinePieceLimits();
  SongFeaturesListener features(format, limits.pieces);
  const DecodingWatch watch{
      .frames = [&features](const CountedFrames& counted) { features.Take(counted); },
      .stop = {},
      .restart = [&features] { features.Restart(); }};
  const std::expected<DecodedAudio, os::MediaError> decoded = DecodeOpenedAudioInPieces(
      reader, *layout, kNothingHeld, [&] { return readers.Open(input); },
      {.progress = reporter.progress, .traceLine = {}, .note = {}}, limits, watch);
  if (!decoded) return std::nullopt;
  return std::move(features).Features();
}

// The WAV route: loaded as the conversion loads it, a window at a time.
std::optional<suggest::SongFeatures> ReadWave(const std::filesystem::path& input,
                                              const progress::Reporter& reporter,
                                              const std::u16string& subject) {
  std::ifstream file(input, std::ios::binary);
  if (!file.is_open()) return std::nullopt;
  const auto load = [&](std::uint64_t from, std::uint64_t to) {
    file.clear();
    file.seekg(0);
    return LoadPcmData(file,
                       {.keep = [to](const os::PcmFormat&) { return to; },
                        .skip = [from](const os::PcmFormat&) { return from; }},
                       subject);
  };
  const std::expected<PcmData, ConversionFailure> header = load(0, 0);
  if (!header || !IsDecodable(header->format) || header->format.sampleRate == 0) {
    return std::nullopt;
  }
  const os::PcmFormat format = header->format;
  const std::uint64_t frameBytes = format.blockAlign;
  const std::uint64_t total = header->fullSampleBytes / frameBytes * frameBytes;
  const std::uint64_t window =
      std::max<std::uint64_t>(1, kWaveWindowBytes / frameBytes) * frameBytes;
  SongFeaturesListener features(format, 1);
  for (std::uint64_t done = 0; done < total;) {
    const std::uint64_t to = std::min(total, done + window);
    const std::expected<PcmData, ConversionFailure> part = load(done, to);
    if (!part) return std::nullopt;
    // What the file holds of the window; where it ends before its "data"
    // chunk does, the rest is silence.
    const std::uint64_t heldEnd = std::clamp<std::uint64_t>(
        part->heldFrom + part->samples.size(), done, to);
    const std::uint64_t heldFrames =
        part->heldFrom <= done ? (heldEnd - done) / frameBytes : 0;
    features.Add(part->samples.data() + (done - std::min(done, part->heldFrom)), heldFrames);
    features.AddSilence((to - done) / frameBytes - heldFrames);
    done = to;
    reporter.Progress(progress::Step::kReading, static_cast<double>(done) / total);
  }
  return std::move(features).Features();
}

}  // namespace

std::expected<suggest::ExcerptSuggestion, ConversionResult> SuggestExcerptFor(
    const ConversionRequest& request, const SoundLibraries& libraries) {
  const auto* input = std::get_if<std::filesystem::path>(&request.input);
  const ConversionRoute route =
      input != nullptr ? ChooseConversionRoute(input->native()) : ConversionRoute::kNone;
  std::optional<suggest::SongFeatures> features;
  try {
    if (route == ConversionRoute::kMp3) {
      features = ReadMp3(*input, libraries.mediaReaders, request.reporter);
    } else if (route == ConversionRoute::kWav) {
      features = ReadWave(*input, request.reporter, os::PathToUtf16(input->native()));
    }
    if (features) {
      const ConversionTarget target = TargetOf(request);
      return suggest::SuggestExcerpt(*features,
                                     static_cast<double>(target.byteLimit / 2) / target.sampleRate);
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(FailedResult(FailureWithoutBox(
        {.subject = input != nullptr ? os::PathToUtf16(input->native()) : std::u16string(),
         .step = "suggest",
         .reason = "no memory for the song's features"})));
  }
  // The conversion's own reading of the input says what is wrong with it.
  ConversionRequest quiet = request;
  quiet.reporter = {.progress = {}, .traceLine = {}, .note = {}};
  std::expected<RenderedExcerpt, ConversionResult> rendered = RenderRequest(quiet, libraries);
  if (!rendered) return std::unexpected(std::move(rendered.error()));
  return std::unexpected(FailedResult(FailureWithoutBox(
      {.subject = input != nullptr ? os::PathToUtf16(input->native()) : std::u16string(),
       .step = "suggest",
       .reason = "the input changed while it was read"})));
}

std::string DescribeSuggestion(const suggest::ExcerptSuggestion& suggestion) {
  switch (suggestion.why) {
    case suggest::NoChorusReason::kNone:
      return "the start of a section heard " + std::to_string(suggestion.timesHeard) + " times";
    case suggest::NoChorusReason::kShort:
      return "the first sound: the song is no longer than the excerpt";
    case suggest::NoChorusReason::kSilent:
      return "the start: the song is silent";
    case suggest::NoChorusReason::kNoBeat:
      return "the first sound: the song has no steady beat";
    case suggest::NoChorusReason::kNoRepetition:
      return "the first sound: no section of the song is heard twice";
  }
  return {};
}
