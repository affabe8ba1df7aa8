// The proxy text "host:port" that the download's proxy route goes through,
// made from the "ProxyServer" value of the user's Internet settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The value counts as unread when it is missing or longer than 510
// characters (more than 1023 bytes of UTF-16 with its terminator).  A value
// that was read and holds a colon after its host is cut at that colon, the
// first one (a bracketed IPv6 host, "[::1]:3128", keeps the colons inside its
// brackets; a bracket that is never closed ends no host): the host is the
// part before it, the port the part after it read as a decimal integer the
// way the C runtime's text-to-integer conversion reads it (leading white
// space, an optional sign, the digits up to the first other character, 0 when
// there are none, clamped to int), kept to its low 16 bits.  Otherwise the
// host is empty and the port 0.  The result is host, ':', and the port as an
// unsigned decimal number.
//
// The user's setting reaches this only with a port from 1 to 65535 (see
// os/network/internet_settings.h), so the 16-bit cut never changes the port
// the user wrote: a setting with a larger port or letters after it is no
// setting at all.
std::u16string MakeProxyText(std::optional<std::u16string_view> proxyServer);
