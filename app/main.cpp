#include <csignal>
#include <optional>

#include "app/sonvexa_app.h"
#include "app/startup_check.h"
#include "os/network/fetch.h"
#include "os/network/network_links.h"
#include "os/real_services.h"
#include "os/volumes/volumes.h"
#include "productlist/product_list_download.h"

int main(int argc, char** argv) {
  // Past the file-size limit a write then fails and is reported like a full
  // card, instead of the signal ending the process with a temporary file left.
  std::signal(SIGXFSZ, SIG_IGN);
  if (const std::optional<int> status = CheckBeforeQtStarts(argc, argv)) return *status;
  const os::RealServices services;
  const os::http::CurlLibrary curl;
  const os::http::InterfaceLinks networkLinks;
  const ProductListServer makersList = MakersProductListServer(networkLinks);
  const os::Volumes runningSystem("/");
  CSonvexaApp app(argc, argv);
  static_cast<void>(app.InitInstance(makersList, runningSystem));
  return 0;
}
