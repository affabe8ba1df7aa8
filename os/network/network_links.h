// Whether this machine has a network at all: the question behind the HTTP
// layer's connected state.
//
// The real service looks at the network interfaces; tests install a scripted
// one so that their outcome does not hang on the interfaces of the machine
// that runs them.
#pragma once

namespace os::http {

class NetworkLinks {
 public:
  virtual ~NetworkLinks() = default;
  // True when some interface other than loopback is up, has a carrier and
  // has an address that can reach beyond its own link.
  virtual bool AnyLinkUp() = 0;
};

// The real service: looks at the machine's network interfaces.
class InterfaceLinks final : public NetworkLinks {
 public:
  bool AnyLinkUp() override;
};

}  // namespace os::http
