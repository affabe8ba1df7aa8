// A local file's URL, as drops and pickers hand it over, back to the path it
// names.
#pragma once

#include <string>

class QUrl;

// The path of a local file's URL as the bytes of its name.  The URL carries
// them percent-encoded; QUrl::toLocalFile() would decode them as UTF-8 and
// put U+FFFD for a name that is not.  A host other than none is kept in
// front, as toLocalFile() keeps it.  A final "/" stays.
std::string LocalFileBytes(const QUrl& url);
