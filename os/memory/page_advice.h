// Advice to the kernel on a large buffer about to be written: fewer page
// faults, which a virtual machine makes dear.  The advice covers the whole
// pages inside [start, start + bytes) and never changes what they hold;
// where the kernel does not take it, the pages come as they are written.
#pragma once

#include <cstddef>

namespace os {

// Huge pages for the buffer: a few dozen faults for tens of MiB.  Whether
// the kernel took the advice.
bool AdviseHugePages(void* start, std::size_t bytes);

// The buffer's pages made ready for writing in one call, rather than on a
// fault each.  Whether the kernel did.
bool PreparePagesForWriting(void* start, std::size_t bytes);

}  // namespace os
