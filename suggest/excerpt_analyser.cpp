#include "suggest/excerpt_analyser.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace suggest {
namespace {

// The rate that the mono mix is brought near for the analysis: its
// harmony and the attacks of its beats lie below 2.7 kHz, and half the
// rate of 11 kHz halves the cost of the spectra.
constexpr double kAnalysedRate = 5512.5;
// Chroma reaches from the bass's lower notes to the melody's first
// harmonics, short of the top of the band, where the averaging lets
// higher sound fold back in.
constexpr double kLowestChromaHz = 80.0;
constexpr double kHighestChromaHz = 2500.0;
// Room for analysed samples beyond the longest window, so that the window's
// samples move to the front only now and then.
constexpr std::size_t kSpareSamples = 8192;

// aubio answers a failure to allocate with a null object.
template <typename Handle>
Handle Checked(Handle handle) {
  if (!handle) throw std::bad_alloc();
  return handle;
}

std::uint64_t DivideRoundingUp(std::uint64_t value, std::uint64_t divisor) {
  return value / divisor + (value % divisor != 0 ? 1 : 0);
}

}  // namespace

AnalysisGrid GridFor(std::uint32_t sampleRate) {
  const auto decimation =
      static_cast<std::uint32_t>(std::max(1L, std::lround(sampleRate / kAnalysedRate)));
  // 512 samples at 5512.5 Hz, the power of two nearest that length elsewhere.
  const double samples = std::max(1.0, sampleRate / decimation * (512.0 / kAnalysedRate));
  const int exponent = std::clamp(static_cast<int>(std::lround(std::log2(samples))), 8, 14);
  const std::uint32_t chromaWindow = std::uint32_t{1} << exponent;
  return {.sampleRate = sampleRate,
          .decimation = decimation,
          .chromaWindow = chromaWindow,
          .onsetWindow = chromaWindow / 8};
}

SpectrumMaker::SpectrumMaker(std::uint32_t size)
    : window(Checked(FloatVector(new_aubio_window(const_cast<char_t*>("hanningz"), size)))),
      frame(Checked(FloatVector(new_fvec(size)))),
      complex(Checked(FloatVector(new_fvec(size)))),
      magnitude(Checked(Spectrum(new_cvec(size)))),
      fft(Checked(Fft(new_aubio_fft(size)))) {}

const cvec_t& SpectrumMaker::Make(const float* samples) {
  std::copy_n(samples, frame->length, frame->data);
  fvec_weight(frame.get(), window.get());
  aubio_fft_do_complex(fft.get(), frame.get(), complex.get());
  aubio_fft_get_norm(complex.get(), magnitude.get());
  return *magnitude;
}

ExcerptAnalyser::ExcerptAnalyser(std::uint32_t sampleRate, std::uint64_t firstFrame)
    : grid_(GridFor(sampleRate)),
      firstFrame_(firstFrame),
      firstAnalysed_(DivideRoundingUp(firstFrame, grid_.decimation)),
      position_(firstFrame),
      analysed_(firstAnalysed_),
      recent_(grid_.chromaWindow + kSpareSamples, 0.0f),
      filled_(grid_.chromaWindow),
      chromaSpectrum_(grid_.chromaWindow),
      onsetSpectrum_(grid_.onsetWindow),
      fluxMeter_(Checked(SpectralDescription(
          new_aubio_specdesc(const_cast<char_t*>("specflux"), grid_.onsetWindow)))),
      flux_(Checked(FloatVector(new_fvec(1)))) {
  features_.grid = grid_;
  // Each bin's magnitude goes to the pitch class of its frequency, fully at
  // a semitone's centre and not at all halfway to the next.
  const double analysedRate = static_cast<double>(sampleRate) / grid_.decimation;
  for (std::uint32_t bin = 1; bin <= grid_.chromaWindow / 2; ++bin) {
    const double hertz = bin * analysedRate / grid_.chromaWindow;
    if (hertz < kLowestChromaHz || hertz > kHighestChromaHz) continue;
    const double midi = 69.0 + 12.0 * std::log2(hertz / 440.0);
    const double nearest = std::round(midi);
    chromaBins_.push_back(
        {.bin = bin,
         .pitchClass = static_cast<std::uint32_t>(static_cast<long>(nearest) % 12),
         .weight = static_cast<float>(std::pow(std::cos(M_PI * (midi - nearest)), 2))});
  }
}

std::size_t ExcerptAnalyser::HeadFrames() const {
  // Enough for the piece before to reach this one's first figures of
  // either kind.
  return (std::size_t{grid_.chromaWindow} * 2 + 2) * grid_.decimation;
}

void ExcerptAnalyser::Add(std::span<const float> mono) {
  if (!features_.firstSound) {
    const auto loud = std::find_if(mono.begin(), mono.end(), [](float sample) {
      return std::fabs(sample) >= kSoundThreshold;
    });
    if (loud != mono.end()) features_.firstSound = position_ + (loud - mono.begin());
  }
  if (firstFrame_ != 0 && head_.size() < HeadFrames()) {
    const std::size_t taken = std::min(mono.size(), HeadFrames() - head_.size());
    head_.insert(head_.end(), mono.begin(), mono.begin() + taken);
  }
  AddFrames(mono);
}

void ExcerptAnalyser::AddFrames(std::span<const float> mono) {
  // The frames of a later piece before its first whole group are the
  // piece before's.
  const std::uint64_t firstGrouped = firstAnalysed_ * grid_.decimation;
  if (position_ < firstGrouped) {
    const auto skipped = static_cast<std::size_t>(
        std::min<std::uint64_t>(mono.size(), firstGrouped - position_));
    position_ += skipped;
    mono = mono.subspan(skipped);
  }
  const std::uint32_t decimation = grid_.decimation;
  const float scale = 1.0f / static_cast<float>(decimation);
  while (!mono.empty()) {
    if (grouped_ == 0 && mono.size() >= decimation) {
      // Whole groups at once, up to the next hop's end.
      const std::uint32_t hop = grid_.onsetWindow;
      const std::size_t groups = std::min<std::size_t>(
          {mono.size() / decimation, hop - (analysed_ & (hop - 1)), recent_.size() - filled_});
      if (groups > 0) {
        // All but the last go straight in: no hop ends before it.  Each
        // group is summed in the order of the frame-by-frame path below,
        // the groups side by side, so that no addition waits on the one
        // before.
        float* out = &recent_[filled_];
        for (std::size_t index = 0; index < groups; ++index) out[index] = mono[index * decimation];
        for (std::uint32_t i = 1; i < decimation; ++i) {
          for (std::size_t index = 0; index < groups; ++index) {
            out[index] += mono[index * decimation + i];
          }
        }
        for (std::size_t index = 0; index < groups; ++index) out[index] *= scale;
        filled_ += groups - 1;
        analysed_ += groups - 1;
        AddAnalysed(out[groups - 1]);
        position_ += groups * decimation;
        mono = mono.subspan(groups * decimation);
        continue;
      }
    }
    groupSum_ += mono.front();
    mono = mono.subspan(1);
    ++position_;
    if (++grouped_ < decimation) continue;
    AddAnalysed(groupSum_ * scale);
    groupSum_ = 0.0f;
    grouped_ = 0;
  }
}

void ExcerptAnalyser::AddAnalysed(float sample) {
  if (filled_ == recent_.size()) {
    std::copy(recent_.end() - grid_.chromaWindow, recent_.end(), recent_.begin());
    filled_ = grid_.chromaWindow;
  }
  recent_[filled_++] = sample;
  ++analysed_;
  // Both windows are powers of two.
  if ((analysed_ & (grid_.onsetWindow - 1)) == 0) EndOnsetHop();
  if ((analysed_ & (grid_.chromaWindow - 1)) == 0) EndChromaHop();
}

void ExcerptAnalyser::EndOnsetHop() {
  // The song's first analyser reads as if silence came before the song; a
  // later one makes only the figures whose samples it read itself: the
  // window's, and for the flux the window's before it too.
  const bool fromStart = firstFrame_ == 0;
  const std::uint32_t window = grid_.onsetWindow;
  if (!fromStart && analysed_ < firstAnalysed_ + window) return;
  aubio_specdesc_do(fluxMeter_.get(), &onsetSpectrum_.Make(&recent_[filled_ - window]),
                    flux_.get());
  if (!fromStart && analysed_ < firstAnalysed_ + 2 * window) return;
  if (!firstOnsetHop_) firstOnsetHop_ = analysed_ / window - 1;
  features_.flux.push_back(flux_->data[0]);
}

void ExcerptAnalyser::EndChromaHop() {
  const std::uint32_t window = grid_.chromaWindow;
  if (firstFrame_ != 0 && analysed_ < firstAnalysed_ + window) return;
  const cvec_t& magnitude = chromaSpectrum_.Make(&recent_[filled_ - window]);
  Chroma chroma{};
  for (const ChromaBin& bin : chromaBins_) {
    chroma[bin.pitchClass] += bin.weight * magnitude.norm[bin.bin];
  }
  double sum = 0.0;
  for (std::size_t i = filled_ - window; i < filled_; ++i) {
    sum += static_cast<double>(recent_[i]) * recent_[i];
  }
  if (!firstChromaHop_) firstChromaHop_ = analysed_ / window - 1;
  features_.chroma.push_back(chroma);
  features_.energy.push_back(static_cast<float>(sum / window));
}

void ExcerptAnalyser::Append(ExcerptAnalyser&& next) {
  // The windows across the cut, made from the next piece's first frames.
  Add(next.head_);
  if (!features_.firstSound) features_.firstSound = next.features_.firstSound;
  if (next.head_.size() < HeadFrames()) return;  // all of it was added here
  // Its figures from where these end; the head made those before.
  const std::uint64_t chromaHops = firstChromaHop_.value_or(0) + features_.chroma.size();
  const std::uint64_t onsetHops = firstOnsetHop_.value_or(0) + features_.flux.size();
  const std::size_t chromaSkipped =
      static_cast<std::size_t>(chromaHops - next.firstChromaHop_.value_or(chromaHops));
  const std::size_t onsetSkipped =
      static_cast<std::size_t>(onsetHops - next.firstOnsetHop_.value_or(onsetHops));
  features_.chroma.insert(features_.chroma.end(),
                          next.features_.chroma.begin() + std::min(chromaSkipped, next.features_.chroma.size()),
                          next.features_.chroma.end());
  features_.energy.insert(features_.energy.end(),
                          next.features_.energy.begin() + std::min(chromaSkipped, next.features_.energy.size()),
                          next.features_.energy.end());
  features_.flux.insert(features_.flux.end(),
                        next.features_.flux.begin() + std::min(onsetSkipped, next.features_.flux.size()),
                        next.features_.flux.end());
  // From here on, this analyser reads on where the next one stopped.
  position_ = next.position_;
  analysed_ = next.analysed_;
  groupSum_ = next.groupSum_;
  grouped_ = next.grouped_;
  recent_ = std::move(next.recent_);
  filled_ = next.filled_;
  fluxMeter_ = std::move(next.fluxMeter_);
}

SongFeatures ExcerptAnalyser::Features() && {
  features_.frames = position_;
  return std::move(features_);
}

}  // namespace suggest
