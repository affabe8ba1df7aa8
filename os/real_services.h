// The real operating-system services that the programs still look up through
// os::Service: the network interfaces and the running system's volumes.  One
// object installs them all for its lifetime (see os/service.h); main() holds
// it.  The sound libraries are passed to the conversion as parameters, and
// message boxes are each front end's own.
#pragma once

#include "os/network/network_links.h"
#include "os/service.h"
#include "os/volumes/volumes.h"

namespace os {

class RealServices {
 public:
  RealServices() = default;
  RealServices(const RealServices&) = delete;
  RealServices& operator=(const RealServices&) = delete;

 private:
  http::InterfaceLinks networkLinks_;
  Service<http::NetworkLinks>::Use useNetworkLinks_{networkLinks_};
  const Volumes runningSystem_{"/"};
  Service<const Volumes>::Use useVolumes_{runningSystem_};
};

}  // namespace os
