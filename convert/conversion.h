// The one conversion: a request in, a result out.
//
//   ConversionRequest request{.input = path, .output = folder / "usersound.dat",
//                             .profile = LookupModelProfile(model), ...};
//   const ConversionResult result = Convert(request, libraries);
//   for (const os::BoxMessage& message : result.messages) Show(message);
//
// Convert() runs on the calling thread, whichever it is, and keeps nothing
// between calls: what it uses is the request and the libraries.  It shows no
// box and asks nothing; its result says how it ended and carries every box
// for the front end to show, in order, with the why of each.
#pragma once

#include <expected>

#include "audio/excerpt_rendering.h"
#include "convert/request.h"
#include "convert/result.h"

// Converts as `request` asks: chooses the route (by the input's name, or by
// the content of standard input), refuses an input that no route takes and
// an output that is the input itself, reads the audio that the output
// needs, converts it and writes the output file.  Nothing is written before
// the output file is opened, so a failure before that leaves an existing
// output as it was.
[[nodiscard]] ConversionResult Convert(const ConversionRequest& request,
                                       const SoundLibraries& libraries);

// What Convert() would write for `request`, rendered into memory instead:
// the same route, the same reading of the input and the same excerpt
// (RenderExcerpt()), so that a preview plays the file's very samples.  The
// request's output is neither looked at nor opened.  A failure is the
// result that Convert() would give for it.
[[nodiscard]] std::expected<RenderedExcerpt, ConversionResult> RenderRequest(
    const ConversionRequest& request, const SoundLibraries& libraries);

// What the conversion of `request` makes: the model's rate, the limit of
// the kind, the excerpt.
[[nodiscard]] ConversionTarget TargetOf(const ConversionRequest& request);
