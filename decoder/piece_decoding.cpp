#include "decoder/piece_decoding.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "texts/trace_lines.h"

namespace {

// A further piece's reader starts this long before its piece: far more than
// the decoder's memory of earlier frames (at most 511 bytes of reservoir, one
// granule of overlap) at any bit rate.
constexpr double kWarmUpSeconds = 1.0;
// The reads that prove a piece's start.
constexpr std::size_t kProofReads = 8;
// Passing over a packet without decoding it costs about this part of decoding
// it: a later piece, which passes over more, is cut shorter.
constexpr double kPassOverCost = 0.08;
constexpr unsigned kMostPieces = 4;
constexpr double kShortestPieceSeconds = 10.0;
// How far the place of a further piece's audio, as its packets' times tell
// it, may be from where its bytes turn out to start: the encoder's delay,
// damaged frames that give no audio.  A piece holds this much more.
constexpr double kPlaceSlackSeconds = 2.0;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// One read at the edge of a piece (what the reader handed over: frames or a
// change of layout, or how its decoding ended), as far as the proof compares
// it.
struct EdgeRead {
  enum class Kind { kFrames, kLayoutChange, kEndOfStream, kFailure };
  Kind kind = Kind::kFrames;
  double seconds = 0.0;
  std::vector<std::uint8_t> frames;
  os::MediaError failure = 0;

  friend bool operator==(const EdgeRead&, const EdgeRead&) = default;
};

// A read that gave no frames: an ending, or a change of layout.
EdgeRead Event(EdgeRead::Kind kind, double seconds = 0.0, os::MediaError failure = 0) {
  EdgeRead read;
  read.kind = kind;
  read.seconds = seconds;
  read.failure = failure;
  return read;
}

// A read of `frames` from a packet at `seconds`.
EdgeRead FramesRead(double seconds, os::DecodedFrames frames) {
  EdgeRead read;
  read.seconds = seconds;
  read.frames.assign(frames.begin(), frames.end());
  return read;
}

// The first reads from some time on: kProofReads of them, or fewer ended by
// anything but frames.
struct EdgeReads {
  std::vector<EdgeRead> reads;

  bool Complete() const {
    return reads.size() == kProofReads ||
           (!reads.empty() && reads.back().kind != EdgeRead::Kind::kFrames);
  }
  void Add(EdgeRead read) {
    if (!Complete()) reads.push_back(std::move(read));
  }
  friend bool operator==(const EdgeReads&, const EdgeReads&) = default;
};

// Where a piece's reader starts and which of its reads the piece counts:
// those of packets stamped from `from` on and before `to`.
struct PiecePlan {
  double start = -kInfinity;  // the reader's start (none before the first piece)
  double from = -kInfinity;
  double to = kInfinity;
  bool first = true;  // starts with the stream: its place is known
};

enum class PieceEnd {
  kNextPiece,    // reached the next piece's reads
  kEndOfStream,  // these three end the stream within the piece
  kLayoutChange,
  kFailure,
  kHeldEnough,   // counted as far as the decoding may go, as judged
  kUnplaced,     // cannot tell what its reads are, or not needed
  kStopped,      // the watch stopped the decoding
};

// What a piece decoded: counted bytes, positions in its own bytes.
struct PieceRun {
  PieceEnd end = PieceEnd::kUnplaced;
  os::MediaError failure = 0;
  std::uint64_t bytes = 0;
  std::vector<std::uint8_t> held;
  std::uint64_t heldFrom = 0;
  // Where the watch was told that the piece's first counted byte lies.
  std::uint64_t placedAt = 0;
  EdgeReads lead;  // the piece's first reads
  EdgeReads past;  // the reads past its end
};

// What the pieces share while they run.
struct Shared {
  explicit Shared(std::size_t pieces) : seconds(pieces) {}
  // The time of each piece's last read, to show the progress.
  std::vector<std::atomic<double>> seconds;
  // The first piece in which the stream ends: the later ones are not needed.
  std::atomic<std::size_t> endingPiece{SIZE_MAX};

  // Set once the watch stops the decoding: every piece stops.
  std::atomic<bool> stopped{false};

  void NoteEnding(std::size_t piece) {
    std::size_t seen = endingPiece.load();
    while (piece < seen && !endingPiece.compare_exchange_weak(seen, piece)) {
    }
  }

  // How the packets' times map to the audio's frames, as the first piece's
  // reads tell it: frame = round(time × rate) + offset.  A further piece
  // places its frames for the watch by it.  Without it (the first piece
  // ended before its reads agreed on one) the offset is taken as 0.
  void PublishOffset(std::optional<std::int64_t> offset) {
    {
      const std::lock_guard lock(anchorMutex);
      if (offsetKnown) return;
      offsetKnown = true;
      framesOffset = offset.value_or(0);
    }
    anchorChanged.notify_all();
  }
  std::int64_t AwaitOffset() {
    std::unique_lock lock(anchorMutex);
    anchorChanged.wait(lock, [this] { return offsetKnown; });
    return framesOffset;
  }

 private:
  std::mutex anchorMutex;
  std::condition_variable anchorChanged;
  bool offsetKnown = false;
  std::int64_t framesOffset = 0;
};

// The frame that a packet's time maps to, without the offset.
std::int64_t FrameAtTime(double seconds, const os::PcmLayout& layout) {
  return std::llround(seconds * layout.sampleRate);
}

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}
std::uint64_t SaturatingSubtract(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// Where a piece holds and stops, in its own bytes.
struct PieceWindow {
  std::uint64_t holdFrom = 0;
  std::uint64_t holdTo = 0;
  std::uint64_t stopAt = UINT64_MAX;
};

// The window of a piece whose first counted read is of a packet at
// `seconds`: its bytes are taken to start where that time falls, give or
// take the slack.  The first piece's place is exact.
PieceWindow WindowOfPiece(const PiecePlan& plan, double seconds, const os::PcmLayout& layout,
                          const HeldRange& range, std::uint64_t most) {
  if (plan.first) return {.holdFrom = range.from, .holdTo = range.to, .stopAt = most};
  const auto bytesAt = [&](double at) {
    return static_cast<std::uint64_t>(std::max(0.0, std::floor(at * layout.sampleRate))) *
           layout.FrameBytes();
  };
  const std::uint64_t place = bytesAt(seconds);
  const std::uint64_t slack = bytesAt(kPlaceSlackSeconds);
  return {.holdFrom = SaturatingSubtract(SaturatingSubtract(range.from, place), slack),
          .holdTo = SaturatingSubtract(SaturatingAdd(range.to, slack), place),
          .stopAt = most == UINT64_MAX ? UINT64_MAX
                                       : SaturatingAdd(SaturatingSubtract(most, place), slack)};
}

// Decodes one piece with `reader`, opened where `plan` starts: the sink of
// its frames.
class PieceDecoder final : public os::FrameSink {
 public:
  PieceDecoder(os::MediaReader& reader, const os::PcmLayout& layout, const PiecePlan& plan,
               const HeldRange& range, std::uint64_t most, std::size_t index, Shared& shared,
               const DecodingWatch& watch)
      : reader_(reader), layout_(layout), plan_(plan), range_(range), most_(most),
        index_(index), shared_(shared), watch_(watch), counting_(plan.first),
        window_(WindowOfPiece(plan, 0.0, layout, range, most)) {}

  // Decodes to the piece's end; `afterRead` is called after each hand-over
  // that does not end it.
  PieceRun Run(const std::function<void()>& afterRead) {
    // Further pieces wait for the first one's offset: it is told whatever
    // way the first piece ends.
    struct OffsetTold {
      Shared& shared;
      bool first;
      ~OffsetTold() {
        if (first) shared.PublishOffset(std::nullopt);
      }
    } offsetTold{shared_, plan_.first};
    afterRead_ = &afterRead;
    try {
      if (!Stopped()) {
        const std::expected<os::DecodeEnding, os::MediaError> decoded = reader_.Decode(*this);
        // The stream's end or a failure counts as what a read gave: unless
        // the piece is to stop first.
        const bool sinkStopped = decoded && *decoded == os::DecodeEnding::kStoppedBySink;
        if (!sinkStopped && !Stopped()) {
          if (decoded) {
            Ending(Event(EdgeRead::Kind::kEndOfStream), PieceEnd::kEndOfStream);
          } else {
            Ending(Event(EdgeRead::Kind::kFailure, 0.0, decoded.error()), PieceEnd::kFailure);
          }
        }
      }
    } catch (const std::bad_alloc&) {
      // What the proof keeps, the watch or the reader found no memory: one
      // reader finds out.
      End(PieceEnd::kUnplaced);
    }
    if (run_.end != PieceEnd::kNextPiece && run_.end != PieceEnd::kUnplaced &&
        run_.end != PieceEnd::kStopped) {
      shared_.NoteEnding(index_);
    }
    return std::move(run_);
  }

  os::SinkAnswer Frames(os::DecodedFrames frames, double seconds) override {
    return Answer(Stopped() || Take(frames, seconds));
  }

  os::SinkAnswer LayoutChanged(const os::PcmLayout&, double seconds) override {
    return Answer(Stopped() || Take(std::nullopt, seconds));
  }

 private:
  // The answer to a hand-over once the piece has taken it.
  os::SinkAnswer Answer(bool ended) {
    if (ended) return os::SinkAnswer::kStop;
    if (*afterRead_) (*afterRead_)();
    return os::SinkAnswer::kGoOn;
  }

  // True when the piece is to stop before it takes more: the decoding was
  // stopped, or an earlier piece holds the stream's end.
  bool Stopped() {
    if (shared_.stopped.load()) return End(PieceEnd::kStopped);
    if (watch_.stop && watch_.stop()) {
      shared_.stopped.store(true);
      return End(PieceEnd::kStopped);
    }
    return shared_.endingPiece.load() < index_ && End(PieceEnd::kUnplaced);
  }

  // Takes the frames of a packet at `seconds`, or a change of layout (no
  // frames); true when the piece has ended.
  bool Take(std::optional<os::DecodedFrames> frames, double seconds) {
    // The time of their packet places them.
    if (std::isnan(seconds)) return End(PieceEnd::kUnplaced);
    shared_.seconds[index_].store(seconds);
    if (!counting_ && seconds >= plan_.from) {
      counting_ = true;
      window_ = WindowOfPiece(plan_, seconds, layout_, range_, most_);
      if (watch_.frames) {
        const std::int64_t frame = FrameAtTime(seconds, layout_) + shared_.AwaitOffset();
        run_.placedAt = static_cast<std::uint64_t>(std::max<std::int64_t>(frame, 0)) *
                        layout_.FrameBytes();
      }
    }
    if (counting_ && seconds >= plan_.to) past_ = true;

    if (!frames) {
      const EdgeRead change = Event(EdgeRead::Kind::kLayoutChange, seconds);
      if (past_) return PastEnding(change);
      // Before the piece the reader's layout differs from the stream's.
      if (!counting_) return End(PieceEnd::kUnplaced);
      return Ending(change, PieceEnd::kLayoutChange);
    }
    if (!counting_) return false;  // warming up
    // A piece shorter than its proof proves its start with reads past its end.
    if (!run_.lead.Complete()) run_.lead.Add(FramesRead(seconds, *frames));
    if (past_) {
      run_.past.Add(FramesRead(seconds, *frames));
      return run_.past.Complete() && run_.lead.Complete() && End(PieceEnd::kNextPiece);
    }
    return Count(*frames, seconds);
  }

  // Counts and holds `frames`, of a packet at `seconds`; true when the piece
  // has counted enough.
  bool Count(os::DecodedFrames frames, double seconds) {
    const os::DecodedFrames taken = frames.first(static_cast<std::size_t>(
        std::min<std::uint64_t>(window_.stopAt - run_.bytes, frames.size())));
    const std::uint64_t begin = std::max(window_.holdFrom, run_.bytes);
    const std::uint64_t end = std::min(window_.holdTo, run_.bytes + taken.size());
    if (begin < end) {
      try {
        if (run_.held.empty()) {
          run_.heldFrom = begin;
          ReserveHeld(run_.held, window_.holdTo - begin);
        }
        run_.held.insert(run_.held.end(), taken.begin() + (begin - run_.bytes),
                         taken.begin() + (end - run_.bytes));
      } catch (const std::bad_alloc&) {
        // The first piece fails as one reader would; a further piece leaves
        // it to one reader to find out.
        if (!plan_.first) return End(PieceEnd::kUnplaced);
        run_.failure = -ENOMEM;
        return End(PieceEnd::kFailure);
      }
    }
    if (watch_.frames && !taken.empty()) {
      if (plan_.first) LearnOffset(seconds);
      watch_.frames({.piece = index_, .at = run_.placedAt + run_.bytes, .frames = taken,
                     .fractionRead = reader_.ReadFraction()});
    }
    run_.bytes += taken.size();
    return run_.bytes >= window_.stopAt && End(PieceEnd::kHeldEnough);
  }

  // The first piece tells the offset once two reads in a row agree on it:
  // the stream's first frames may have been cut at their start.
  void LearnOffset(double seconds) {
    const std::int64_t offset =
        static_cast<std::int64_t>(run_.bytes / layout_.FrameBytes()) -
        FrameAtTime(seconds, layout_);
    if (lastOffset_ == offset) shared_.PublishOffset(offset);
    lastOffset_ = offset;
  }

  // A read that ends the stream: within the piece, or before it (a further
  // piece is then not needed, or cannot be placed).
  bool Ending(EdgeRead read, PieceEnd end) {
    if (past_) return PastEnding(read);
    if (!counting_) {
      return End(read.kind == EdgeRead::Kind::kEndOfStream ? PieceEnd::kEndOfStream
                                                           : PieceEnd::kUnplaced);
    }
    run_.failure = read.failure;
    run_.lead.Add(std::move(read));
    return End(end);
  }

  bool PastEnding(const EdgeRead& read) {
    run_.lead.Add(read);
    run_.past.Add(read);
    return End(PieceEnd::kNextPiece);
  }

  bool End(PieceEnd end) {
    run_.end = end;
    return true;
  }

  os::MediaReader& reader_;
  const os::PcmLayout layout_;
  const PiecePlan plan_;
  const HeldRange range_;
  const std::uint64_t most_;
  const std::size_t index_;
  Shared& shared_;
  const DecodingWatch& watch_;
  bool counting_;
  bool past_ = false;
  // Set again once a further piece's place is judged.
  PieceWindow window_;
  PieceRun run_;
  std::optional<std::int64_t> lastOffset_;
  const std::function<void()>* afterRead_ = nullptr;
};

// Opens a reader for a further piece and decodes the piece: unplaced when the
// reader does not open, or starts in another layout than the stream's.
PieceRun RunFurtherPiece(const std::function<os::MediaReaderOpening()>& openAnother,
                         const os::PcmLayout& layout, const PiecePlan& plan,
                         const HeldRange& range, std::uint64_t most, std::size_t index,
                         Shared& shared, const DecodingWatch& watch) {
  os::MediaReaderOpening opening = openAnother();
  if (!opening) return {};
  const std::expected<os::PcmLayout, os::MediaError> started =
      (*opening)->OpenFirstAudioStreamAt(plan.start);
  if (!started || *started != layout) return {};
  return PieceDecoder(**opening, layout, plan, range, most, index, shared, watch).Run({});
}

// Where the stream is cut: `seconds`, the part of the stream that the
// decoding may reach, and the times of the cuts in it (none when one piece
// pays off best).
struct Cuts {
  double seconds = 0.0;
  std::vector<double> times;
};

Cuts CutStream(std::optional<double> streamSeconds, const os::PcmLayout& layout,
               std::uint64_t most, const PieceLimits& limits) {
  if (!streamSeconds || limits.pieces < 2) return {};
  const double mostSeconds =
      static_cast<double>(most) / layout.FrameBytes() / layout.sampleRate + kPlaceSlackSeconds;
  Cuts cuts;
  cuts.seconds = std::min(*streamSeconds, mostSeconds);
  unsigned pieces = limits.pieces;
  if (limits.shortestSeconds > 0) {
    pieces = static_cast<unsigned>(
        std::min<double>(pieces, std::floor(cuts.seconds / limits.shortestSeconds)));
  }
  // Piece k costs what it passes over and what it decodes: the same c for
  // each when the k-th cut is at c (1 - (1 - a)^k) / a.
  const double kept = 1.0 - kPassOverCost;
  const double each = cuts.seconds * kPassOverCost / (1.0 - std::pow(kept, pieces));
  for (unsigned k = 1; k < pieces; ++k) {
    cuts.times.push_back(each * (1.0 - std::pow(kept, k)) / kPassOverCost);
  }
  return cuts;
}

// How the joined pieces end, as one reader's decoding would.
struct Joined {
  DecodedAudio audio;
  std::size_t joinedRuns = 0;  // the pieces whose audio it holds
  enum class Ending { kAllowance, kEndOfStream, kLayoutChange, kFailure };
  Ending ending = Ending::kAllowance;
  os::MediaError failure = 0;
};

// Joins the pieces in their order: nothing when one is needed whose start is
// not proven, or whose held audio does not cover what the range asks of it.
std::optional<Joined> JoinPieces(std::vector<PieceRun>& runs, const os::PcmLayout& layout,
                                 const HeldRange& range, std::uint64_t most) {
  Joined joined;
  joined.audio.layout = layout;
  joined.audio.pieces = static_cast<unsigned>(runs.size());
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    PieceRun& run = runs[k];
    if (k > 0 && !(runs[k - 1].past.Complete() && runs[k - 1].past == run.lead)) {
      return std::nullopt;
    }
    joined.joinedRuns = k + 1;
    const std::uint64_t end = std::min(SaturatingAdd(total, run.bytes), most);
    const std::uint64_t holdFrom = std::max(range.from, total);
    const std::uint64_t holdTo = std::min(range.to, end);
    if (holdFrom < holdTo) {
      if (holdFrom - total < run.heldFrom ||
          holdTo - total > run.heldFrom + run.held.size()) {
        return std::nullopt;
      }
      const auto first =
          run.held.begin() + static_cast<std::ptrdiff_t>(holdFrom - total - run.heldFrom);
      try {
        if (joined.audio.held.empty() && first == run.held.begin()) {
          // The common case, the range within one piece: taken, not copied.
          run.held.resize(holdTo - holdFrom);
          joined.audio.held = std::move(run.held);
        } else {
          joined.audio.held.insert(joined.audio.held.end(), first,
                                   first + static_cast<std::ptrdiff_t>(holdTo - holdFrom));
        }
      } catch (const std::bad_alloc&) {
        return std::nullopt;
      }
    }
    run.held = {};
    total = end;
    joined.audio.bytes = total;
    joined.audio.heldFrom = std::min(range.from, total);
    if (total >= most) {
      joined.ending = Joined::Ending::kAllowance;
      return joined;
    }
    switch (run.end) {
      case PieceEnd::kNextPiece:
        continue;
      case PieceEnd::kEndOfStream:
        joined.ending = Joined::Ending::kEndOfStream;
        return joined;
      case PieceEnd::kLayoutChange:
        joined.ending = Joined::Ending::kLayoutChange;
        return joined;
      case PieceEnd::kFailure:
        joined.ending = Joined::Ending::kFailure;
        joined.failure = run.failure;
        return joined;
      case PieceEnd::kHeldEnough:
      case PieceEnd::kUnplaced:
      case PieceEnd::kStopped:
        return std::nullopt;
    }
  }
  return std::nullopt;  // the last piece ends only with the stream
}

// Whether the frames that a watch was given are the joined audio, each byte
// once: every joined piece placed where the one before it ends, none cut
// short by the allowance, none counted after the join's end.
bool WatchedAsJoined(const std::vector<PieceRun>& runs, const Joined& joined) {
  if (joined.ending == Joined::Ending::kFailure) return true;  // nothing to watch
  std::uint64_t start = 0;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    if (k >= joined.joinedRuns) {
      if (runs[k].bytes != 0) return false;
      continue;
    }
    if (runs[k].bytes != 0 && runs[k].placedAt != start) return false;
    start += runs[k].bytes;
  }
  return start == joined.audio.bytes;
}

// Tells what one reader's decoding would have told of `joined`.
std::expected<DecodedAudio, os::MediaError> TellJoined(Joined joined,
                                                       const progress::Reporter& reporter) {
  switch (joined.ending) {
    case Joined::Ending::kFailure:
      return std::unexpected(joined.failure);
    case Joined::Ending::kLayoutChange:
      reporter.Trace(texts::kTraceTypeChange);
      break;
    case Joined::Ending::kEndOfStream:
      reporter.Trace(texts::kTraceEndOfInput);
      break;
    case Joined::Ending::kAllowance:
      break;
  }
  reporter.Progress(progress::Step::kDecoding, 1.0);
  reporter.Trace(texts::TraceWrote(joined.audio.bytes));
  return std::move(joined.audio);
}

unsigned ProcessorsForThisProcess() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const unsigned known = std::thread::hardware_concurrency();
  if (sched_getaffinity(0, sizeof set, &set) != 0) return std::max(known, 1u);
  const unsigned allowed = static_cast<unsigned>(CPU_COUNT(&set));
  return known == 0 ? allowed : std::min(known, allowed);
}

}  // namespace

PieceLimits MachinePieceLimits() {
  return {.pieces = std::min(ProcessorsForThisProcess(), kMostPieces),
          .shortestSeconds = kShortestPieceSeconds};
}

std::expected<DecodedAudio, os::MediaError> DecodeAudioInPieces(
    os::MediaReader& reader, const std::function<os::MediaReaderOpening()>& openAnother,
    const std::function<HeldRange(const os::PcmLayout&)>& hold,
    const progress::Reporter& reporter, const PieceLimits& limits) {
  const std::expected<os::PcmLayout, os::MediaError> layout = reader.OpenFirstAudioStream();
  if (!layout) return std::unexpected(layout.error());
  return DecodeOpenedAudioInPieces(reader, *layout, hold(*layout), openAnother, reporter,
                                   limits);
}

std::expected<DecodedAudio, os::MediaError> DecodeOpenedAudioInPieces(
    os::MediaReader& reader, const os::PcmLayout& layout, const HeldRange& range,
    const std::function<os::MediaReaderOpening()>& openAnother,
    const progress::Reporter& reporter, const PieceLimits& limits, const DecodingWatch& watch) {
  const std::uint64_t most = DecodingEnd(range, layout);
  const Cuts cuts = CutStream(reader.PieceableSeconds(), layout, most, limits);
  bool piecesRan = false;
  const auto decodeByOneReader = [&] {
    if (piecesRan && watch.restart) watch.restart();
    return DecodeOpenedAudio(reader, layout, range, reporter, watch);
  };
  if (cuts.times.empty()) return decodeByOneReader();

  std::vector<PiecePlan> plans(cuts.times.size() + 1);
  for (std::size_t k = 0; k < cuts.times.size(); ++k) {
    plans[k].to = cuts.times[k];
    plans[k + 1] = {
        .start = cuts.times[k] - kWarmUpSeconds, .from = cuts.times[k], .first = false};
  }
  Shared shared(plans.size());
  const auto reportProgress = [&] {
    double done = 0.0;
    for (std::size_t k = 0; k < plans.size(); ++k) {
      const double from = std::max(plans[k].from, 0.0);
      const double to = std::min(plans[k].to, cuts.seconds);
      done += std::clamp(shared.seconds[k].load() - from, 0.0, std::max(to - from, 0.0));
    }
    reporter.Progress(progress::Step::kDecoding, std::min(1.0, done / cuts.seconds));
  };

  // The first piece has a reader of its own too: `reader`, not yet read,
  // stays for one reader's decoding should the pieces not join.
  os::MediaReaderOpening firstReader = openAnother();
  if (!firstReader) return decodeByOneReader();
  const std::expected<os::PcmLayout, os::MediaError> firstLayout =
      (*firstReader)->OpenFirstAudioStream();
  if (!firstLayout || *firstLayout != layout) return decodeByOneReader();

  piecesRan = true;
  std::vector<std::future<PieceRun>> further;
  try {
    for (std::size_t k = 1; k < plans.size(); ++k) {
      further.push_back(std::async(std::launch::async, RunFurtherPiece, std::cref(openAnother),
                                   std::cref(layout), std::cref(plans[k]), std::cref(range),
                                   most, k, std::ref(shared), std::cref(watch)));
    }
  } catch (const std::system_error&) {
    // No thread to be had: the pieces that started stop at once.
    shared.NoteEnding(0);
    shared.PublishOffset(std::nullopt);
    further.clear();
    return decodeByOneReader();
  }

  std::vector<PieceRun> runs;
  runs.push_back(PieceDecoder(**firstReader, layout, plans[0], range, most, 0, shared, watch)
                     .Run(reportProgress));
  for (std::future<PieceRun>& piece : further) {
    while (piece.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      if (watch.stop && watch.stop()) shared.stopped.store(true);
      reportProgress();
    }
    runs.push_back(piece.get());
  }
  if (shared.stopped.load()) return std::unexpected(kDecodingStopped);

  if (std::optional<Joined> joined = JoinPieces(runs, layout, range, most)) {
    if (!watch.frames || WatchedAsJoined(runs, *joined)) {
      return TellJoined(std::move(*joined), reporter);
    }
  }
  runs.clear();
  firstReader->reset();
  return decodeByOneReader();
}
