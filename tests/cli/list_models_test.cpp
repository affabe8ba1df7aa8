#include "cli/list_models.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "os/text/text_encoding.h"
#include "os/service.h"
#include "support/product_list_servers.h"
#include "productlist/product_list_url.h"

namespace {

const auto* const kEnvironment =
    testing::AddGlobalTestEnvironment(new ProductListServersEnvironment);

std::u16string GoodServerUrl() {
  return ProductListUrlOnHost(os::Utf8ToUtf16(
      "127.0.0.1:" + std::to_string(TheProductListServers().Port("good"))));
}

TEST(ListModelsTest, PrintsTheDownloadedNames) {
  TheProductListServers().Reset();
  TheProductListServers().Script(
      {{.body = "first\r\n"}, {.body = "KIRU413P,a,b\r\nメーカー純正\r\n"}});
  ProductListAt server(GoodServerUrl());
  const os::Service<ProductListSource>::Use useServer(server);
  std::ostringstream out, log;
  EXPECT_EQ(ListModels(out, log), 0);
  EXPECT_EQ(out.str(), "KIRU413P\nメーカー純正\n");
  EXPECT_NE(log.str().find("current model list"), std::string::npos);
}

TEST(ListModelsTest, FallsBackToTheBuiltInNamesWithoutBlankSlots) {
  TheProductListServers().Reset();
  TheProductListServers().Script({{.status = 404, .body = "not here"}});
  ProductListAt server(GoodServerUrl());
  const os::Service<ProductListSource>::Use useServer(server);
  std::ostringstream out, log;
  EXPECT_EQ(ListModels(out, log), 0);
  EXPECT_EQ(out.str(), "KM520S\nその他製品\n");
  EXPECT_NE(log.str().find("built-in"), std::string::npos);
}

}  // namespace
