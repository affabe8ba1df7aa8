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

#include "convert/conversion_request.h"
#include "convert/conversion_result.h"

// Converts as `request` asks: chooses the route (by the input's name, or by
// the content of standard input), refuses an input that no route takes and
// an output that is the input itself, reads the audio that the output
// needs, converts it and writes the output file.  Nothing is written before
// the output file is opened, so a failure before that leaves an existing
// output as it was.
[[nodiscard]] ConversionResult Convert(const ConversionRequest& request,
                                       const SoundLibraries& libraries);
