// Whether this machine has a network at all: the question behind the HTTP
// layer's connected state.
//
// The real service looks at the network interfaces; tests install a scripted
// one so that their outcome does not hang on the interfaces of the machine
// that runs them.
#pragma once

namespace platform::http {

class NetworkLinks {
 public:
  virtual ~NetworkLinks() = default;
  // True when some interface other than loopback is up, has a carrier and
  // has an address that can reach beyond its own link.
  virtual bool AnyLinkUp() = 0;
};

// The service in use.  InstallNetworkLinks() does not take ownership; the
// caller keeps the object alive while it is installed and passes nullptr to
// go back to the real service.
NetworkLinks& CurrentNetworkLinks();
void InstallNetworkLinks(NetworkLinks* service);

}  // namespace platform::http
