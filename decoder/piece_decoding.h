// Decoding one input on several cores.  The stream is cut at packet times
// into pieces, each decoded by a reader of its own: the first on the calling
// thread, the others on threads of their own.  A further piece's reader
// starts a second before the piece, so that the decoder's bit reservoir,
// overlap and filter history are filled, and drops what it decodes there.
//
// The result is what DecodeAudio gives for the same input: the same bytes,
// the same trace lines in the same order, the same failure.  Each piece
// proves where it starts: the piece before it decodes a few reads past its
// end, which must be the very reads (times, bytes and any ending) that the
// piece gives first.  Where a proof fails, or a piece meets what it cannot
// place (a change of layout or a failure before its start, audio it did not
// hold because its place was misjudged), the reader that the caller opened,
// kept unread, decodes the whole input from the start, as DecodeAudio does.
//
// The reporter is called on the calling thread only: the trace lines once the
// pieces are joined, the progress while they run.
//
// A watch (DecodingWatch) sees each piece's counted frames on that piece's
// thread, the first piece's on the calling thread, so several pieces' at
// once; its stop is asked on every piece's thread.  A further piece tells
// the watch where its frames lie by its packets' times, mapped to frames as
// the first piece's reads map them; where the join proves another place, or
// a piece counted what the join leaves out, the pieces are not joined; so
// too where the watch throws std::bad_alloc on a piece's thread.  When the
// decoding succeeds, the frames given to the watch since its last restart
// are the decoded audio, each byte once.
#pragma once

#include <expected>
#include <functional>

#include "decoder/audio_decoding.h"
#include "os/sound/media_reader.h"
#include "progress/reporter.h"

struct PieceLimits {
  unsigned pieces = 1;           // the most pieces
  double shortestSeconds = 0.0;  // no piece is cut shorter (seconds of the stream)
};

// The pieces that pay off for this process: one per processor it may run on
// (one processor: no pieces), at most four, none shorter than ten seconds.
[[nodiscard]] PieceLimits MachinePieceLimits();

// DecodeAudio for `reader`, in pieces within `limits` where its stream can be
// cut (MediaReader::PieceableSeconds), each decoded by a reader that
// `openAnother` opens of the same input (called on several threads at once).
[[nodiscard]] std::expected<DecodedAudio, os::MediaError> DecodeAudioInPieces(
    os::MediaReader& reader, const std::function<os::MediaReaderOpening()>& openAnother,
    const std::function<HeldRange(const os::PcmLayout&)>& hold,
    const progress::Reporter& reporter, const PieceLimits& limits);

// The same for a reader whose first audio stream is open, in `layout`, and
// that has not decoded yet; holds `range`, and tells `watch`.
[[nodiscard]] std::expected<DecodedAudio, os::MediaError> DecodeOpenedAudioInPieces(
    os::MediaReader& reader, const os::PcmLayout& layout, const HeldRange& range,
    const std::function<os::MediaReaderOpening()>& openAnother,
    const progress::Reporter& reporter, const PieceLimits& limits,
    const DecodingWatch& watch = {});
