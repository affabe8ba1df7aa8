/*
 * ListModels is checked against a local HTTPS test server: a scripted answer gives the downloaded
 * names on stdout, while an HTTP error gives the built-in names, and the log says which source was
 * used. Each test resets the servers so that no script carries over.
 */
#include "cli/list_models.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "productlist/product_list_download.h"
#include "productlist/product_list_url.h"
#include "support/product_list_servers.h"

namespace {

// gtest takes ownership of the environment and sets it up before any test runs.
const auto* const kEnvironment =
    testing::AddGlobalTestEnvironment(new ProductListServersEnvironment);

class ListModelsTest : public testing::Test {
 protected:
  void SetUp() override { TheProductListServers().Reset(); }

  ScriptedNetworkLinks links;
  // links is declared before server, so it is already built when server's options refer to it.
  const ProductListServer server{
      {.url = ProductListUrlOnHost("127.0.0.1:" +
                                   std::to_string(TheProductListServers().Port("good"))),
       .links = links,
       .certificateAuthorities = TheProductListServers().AuthorityFile()}};
};

TEST_F(ListModelsTest, PrintsTheDownloadedNames) {
  // Each printed name is the text before the first comma on its line, with the CRLF dropped.
  TheProductListServers().Script(
      {{.body = "first\r\n"}, {.body = "KIRU413P,a,b\r\nメーカー純正\r\n"}});
  std::ostringstream out, log;
  EXPECT_EQ(ListModels(server, out, log), 0);
  EXPECT_EQ(out.str(), "KIRU413P\nメーカー純正\n");
  EXPECT_NE(log.str().find("current model list"), std::string::npos);
}

TEST_F(ListModelsTest, FallsBackToTheBuiltInNamesWithoutBlankSlots) {
  // Even when the download fails, ListModels still returns 0.
  TheProductListServers().Script({{.status = 404, .body = "not here"}});
  std::ostringstream out, log;
  EXPECT_EQ(ListModels(server, out, log), 0);
  EXPECT_EQ(out.str(), "KM520S\nその他製品\n");
  EXPECT_NE(log.str().find("built-in"), std::string::npos);
  EXPECT_NE(log.str().find("the server answered HTTP 404"), std::string::npos) << log.str();
}

}  // namespace
