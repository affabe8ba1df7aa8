// The excerpt suggestion's own cost: reads a mono mix (raw 32-bit float, as
// `ffmpeg -ac 1 -f f32le` writes it), hands it to the analyser in the
// blocks that a decoding gives, and prints the processor seconds of the
// analysis and of the suggestion, the best of three.
//
//   suggestion_cost MONO.f32 RATE
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "suggest/excerpt_analyser.h"
#include "suggest/excerpt_suggestion.h"

namespace {

double ProcessorSeconds() {
  timespec now{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0) return 0.0;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: suggestion_cost MONO.f32 RATE\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<float> mono(bytes.size() / sizeof(float));
  std::copy_n(bytes.data(), mono.size() * sizeof(float), reinterpret_cast<char*>(mono.data()));
  const auto rate = static_cast<std::uint32_t>(std::atoi(argv[2]));
  double best = 1e9;
  double bestFinish = 1e9;
  suggest::ExcerptSuggestion suggestion;
  for (int run = 0; run < 3; ++run) {
    const double start = ProcessorSeconds();
    suggest::ExcerptAnalyser analyser(rate);
    constexpr std::size_t kBlock = 1152;  // an MP3 frame
    for (std::size_t at = 0; at < mono.size(); at += kBlock) {
      analyser.Add(std::span(mono).subspan(at, std::min(kBlock, mono.size() - at)));
    }
    const suggest::SongFeatures features = std::move(analyser).Features();
    const double read = ProcessorSeconds();
    suggestion = suggest::SuggestExcerpt(features, 30.0);
    const double finished = ProcessorSeconds();
    best = std::min(best, finished - start);
    bestFinish = std::min(bestFinish, finished - read);
  }
  std::printf("%.4f %.4f %.3f\n", best, bestFinish, suggestion.startSeconds);
  return 0;
}
