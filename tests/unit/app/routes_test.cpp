// The real route table driven in-process, without a socket or a database.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "admin_credential.hpp"
#include "middleware/apiview.hpp"
#include "routes.hpp"
#include "routes/public.hpp"
#include "web/engine.hpp"
#include "web/serve_now.hpp"

namespace {

// Builds the whole route table anew for each test. The credential is fixed before Register because
// building an admin gate earlier ends the process, and ApiView is installed before the routes are
// added.
class RoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::FixNoAdminCredential();
    engine.Use({middleware::ApiView()});  // stands in for the access log and recovery
    Register(engine);
  }

  // Sends one request through the engine and returns its answer. No Authorization header is set,
  // so gated routes see a caller without a token.
  web::Response call(std::string method, std::string target, std::string body = {}) {
    web::Request request;
    request.method = std::move(method);
    request.target = std::move(target);
    request.body = std::move(body);
    return web::ServeNow(engine, std::move(request));
  }

  web::Engine engine{web::Mode::Test};
};

// Covers the root, a path that has a POST route, and a path with no route at all and a query: the
// banner does not depend on the path being known.
TEST_F(RoutesTest, EveryGetIsAnsweredWithTheBanner) {
  for (const char* path : {"/", "/api/tag/list", "/api/admin/", "/nowhere?q=1"}) {
    const web::Response r = call("GET", path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.body, middleware::kBanner) << path;
    EXPECT_EQ(r.Header("Content-Type"), "text/plain; charset=utf-8") << path;
  }
}

// With the public routes: their GETs pass the banner, every other GET gets it.
TEST(PublicRoutesTest, OnlyTheirGetsPassTheBannerAndAFailedReadIsNeverCached) {
  app_test::FixNoAdminCredential();
  // The lambda below holds this object by reference. It is declared before the wiring and the
  // engine, so it is destroyed after them.
  settings::publicStruct settings;
  settings.CardName = "Me";
  routes::Wiring wiring;
  wiring.publicGroups.push_back(
      {routes::kPublicGroup, [&settings](web::RouterGroup& rg) { routes::PublicRoutes(rg, settings, false, 0); }});
  web::Engine engine{web::Mode::Test};
  engine.Use({middleware::ApiView()});
  Register(engine, wiring);
  const auto get = [&engine](std::string target) {
    web::Request request;
    request.method = "GET";
    request.target = std::move(target);
    return web::ServeNow(engine, std::move(request));
  };
  EXPECT_EQ(get("/api/public/card").body, R"({"siteName":"Me"})");
  EXPECT_EQ(get("/api/tag/list").body, middleware::kBanner);
  // One letter more than a public path is enough to get the banner: the exemption goes by the
  // whole path and not by a prefix.
  EXPECT_EQ(get("/api/public/cards").body, middleware::kBanner);
  // No database was opened in this process.
  for (const char* path : {"/api/public/links", "/api/public/links/random?n=2"}) {
    const web::Response r = get(path);
    EXPECT_EQ(r.status, 500) << path;
    EXPECT_EQ(r.body, R"({"code":500,"msg":"系统异常"})") << path;
    // Without no-store a cache could keep the failure and go on serving it after the database is
    // back.
    EXPECT_EQ(r.Header("Cache-Control"), "no-store") << path;
  }
}

TEST_F(RoutesTest, BannerLayout) {
  const std::string banner(middleware::kBanner);
  EXPECT_EQ(banner.substr(0, banner.find('\n')), "           *   Welcome Brindlet   *");
  // Seven newlines separate eight lines, which fits only if the last line has none of its own, as
  // the next check confirms.
  EXPECT_EQ(std::count(banner.begin(), banner.end(), '\n'), 7);  // line, empty line, six art lines
  EXPECT_NE(banner.back(), '\n');
}

// The body is not JSON and no token is sent, yet the probe answers: it neither decodes the body
// nor sits behind the gate.
TEST_F(RoutesTest, AdminProbe) {
  const web::Response r = call("POST", "/api/admin/", "anything");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"msg":"admin"})");
}

// A slash too few and a slash too many both lead to the registered form. Status 307 makes the
// client repeat the POST with its body, where a 301 or 302 might turn it into a GET. Methods are
// compared with regard to case, so "get" is neither a GET nor given the banner, and HEAD is not
// treated as a GET either.
TEST_F(RoutesTest, NearMissesAreRedirectedAndOtherMethodsNotFound) {
  EXPECT_EQ(call("POST", "/api/admin").Header("Location"), "/api/admin/");
  EXPECT_EQ(call("POST", "/api/tag/add/").Header("Location"), "/api/tag/add");
  EXPECT_EQ(call("POST", "/api/friendship/approval").status, 307);
  for (const char* method : {"PUT", "DELETE", "HEAD", "get"}) {
    EXPECT_EQ(call(method, "/api/tag/list").status, 404) << method;
  }
  EXPECT_EQ(call("POST", "/api/article/x").body, "404 page not found");
}

TEST_F(RoutesTest, StoreFailuresAreSystemErrors) {
  // No database was opened in this process, so every store call fails.
  EXPECT_EQ(call("POST", "/api/tag/list", "{}").body, R"({"code":500,"msg":"系统异常"})");
  EXPECT_EQ(call("POST", "/api/friendship/list/", "{}").body, R"({"code":500,"msg":"系统异常"})");
  // With both fields present the request gets past the checks and fails at the store with 500.
  // Without siteLink, in the next call, it is refused as a parameter error before the store is
  // reached.
  EXPECT_EQ(call("POST", "/api/friendship/application/", R"({"siteName":"a","siteLink":"b"})").body,
            R"({"code":500,"msg":"系统异常"})");
  EXPECT_EQ(call("POST", "/api/friendship/application/", R"({"siteName":"a"})").body,
            R"({"code":400,"msg":"参数错误"})");
}

// The 403 also shows the order of the steps: had the gate come after the store call, the missing
// database would have given a system error instead.
TEST_F(RoutesTest, GatedRoutesRefuseWithoutTheToken) {
  for (const char* path : {"/api/tag/add", "/api/tag/delete", "/api/friendship/unshow/", "/api/friendship/delete/",
                           "/api/friendship/approval/"}) {
    const web::Response r = call("POST", path, R"({"id":1})");
    EXPECT_EQ(r.status, 403) << path;
    EXPECT_EQ(r.body, R"({"code":403,"msg":"拒绝服务"})") << path;
  }
}

}  // namespace
