#include "os/network/network_links.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>

namespace os::http {
namespace {

bool IsIpv6LinkLocal(const sockaddr* address) {
  const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(address);
  return IN6_IS_ADDR_LINKLOCAL(&ipv6->sin6_addr);
}

}  // namespace

bool InterfaceLinks::AnyLinkUp() const {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr) continue;
    if ((entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_RUNNING) == 0) continue;
    const int family = entry->ifa_addr->sa_family;
    if (family == AF_INET) return true;
    // An IPv6 link-local address alone reaches no server.
    if (family == AF_INET6 && !IsIpv6LinkLocal(entry->ifa_addr)) return true;
  }
  return false;
}

}  // namespace os::http
