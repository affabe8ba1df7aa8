#include "os/service.h"

#include <cstdio>
#include <cstdlib>

namespace os {

void ServiceMissing(const char* interfaceName) {
  std::fprintf(stderr, "internal error: no %s service is installed\n", interfaceName);
  std::abort();
}

}  // namespace os
