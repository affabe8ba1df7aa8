#include "convert/excerpt_suggestion_reading.h"

#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "audio/pcm_samples.h"
#include "convert/conversion.h"
#include "convert/route_choice.h"
#include "mp3/parallel_decoder.h"
#include "os/text/text_encoding.h"
#include "suggest/excerpt_analyser.h"

namespace {

// Frames made floating point at a time.
constexpr std::size_t kBlockFrames = 4096;
// Bytes of a WAV file loaded at a time.
constexpr std::uint64_t kWaveWindowBytes = 4 << 20;

// Hands `frames` frames of `format` to `analyser` as their mono mix.
void AddMono(suggest::ExcerptAnalyser& analyser, const std::uint8_t* bytes,
             const os::PcmFormat& format, std::uint64_t frames) {
  std::vector<float> block(kBlockFrames);
  while (frames > 0) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(frames, kBlockFrames));
    DecodeMono(bytes, format, count, block.data());
    analyser.Add(std::span(block).first(count));
    bytes += count * format.blockAlign;
    frames -= count;
  }
}

void AddSilence(suggest::ExcerptAnalyser& analyser, std::uint64_t frames) {
  const std::vector<float> block(kBlockFrames, 0.0f);
  for (; frames > 0; frames -= std::min<std::uint64_t>(frames, kBlockFrames)) {
    analyser.Add(std::span(block).first(
        static_cast<std::size_t>(std::min<std::uint64_t>(frames, kBlockFrames))));
  }
}

// The MP3 route's decoding, each piece into an analyser of its own, joined
// in order at the end.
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
  std::vector<std::optional<suggest::ExcerptAnalyser>> pieces(std::max(limits.pieces, 1u));
  pieces.front().emplace(format.sampleRate);
  const DecodingWatch watch{
      .frames =
          [&](const CountedFrames& counted) {
            std::optional<suggest::ExcerptAnalyser>& piece = pieces.at(counted.piece);
            if (!piece) piece.emplace(format.sampleRate, counted.at / format.blockAlign);
            AddMono(*piece, counted.frames.data(), format,
                    counted.frames.size() / format.blockAlign);
          },
      .stop = {},
      .restart =
          [&] {
            for (auto& piece : pieces) piece.reset();
            pieces.front().emplace(format.sampleRate);
          }};
  const std::expected<DecodedAudio, os::MediaError> decoded = DecodeOpenedAudioInPieces(
      reader, *layout, kNothingHeld, [&] { return readers.Open(input); },
      {.progress = reporter.progress, .traceLine = {}, .note = {}}, limits, watch);
  if (!decoded) return std::nullopt;
  suggest::ExcerptAnalyser& whole = *pieces.front();
  for (std::size_t piece = 1; piece < pieces.size(); ++piece) {
    if (pieces[piece]) whole.Append(std::move(*pieces[piece]));
  }
  return std::move(whole).Features();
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
  suggest::ExcerptAnalyser analyser(format.sampleRate);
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
    AddMono(analyser, part->samples.data() + (done - std::min(done, part->heldFrom)), format,
            heldFrames);
    AddSilence(analyser, (to - done) / frameBytes - heldFrames);
    done = to;
    reporter.Progress(progress::Step::kReading, static_cast<double>(done) / total);
  }
  return std::move(analyser).Features();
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
