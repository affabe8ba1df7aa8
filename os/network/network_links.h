// Whether this machine has a network at all: asked before a download, so that
// without one it fails at once.
//
// The programs pass InterfaceLinks; tests pass links that are up or down as
// they say, so that their outcome does not hang on the interfaces of the
// machine that runs them.
#pragma once

namespace os::http {

class NetworkLinks {
 public:
  virtual ~NetworkLinks() = default;
  // True when some interface other than loopback is up, has a carrier and
  // has an address that can reach beyond its own link.  Safe on any thread.
  [[nodiscard]] virtual bool AnyLinkUp() const = 0;
};

// The machine's network interfaces.
class InterfaceLinks final : public NetworkLinks {
 public:
  [[nodiscard]] bool AnyLinkUp() const override;
};

}  // namespace os::http
