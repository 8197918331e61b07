// The administrator's gate: the bearer token's SHA-256 against the setting.
#include <gtest/gtest.h>

#include <memory>

#include "middleware/permission.hpp"
#include "web/engine.hpp"
#include "web/serve_now.hpp"

namespace {

// SHA-256 of "secret-token".
constexpr const char* kDigest = "930bbdc51b6aed5c2a5678fd6e28dee7a05e8a4b643cfc0b4427c3efb86c0d94";

web::Response post(web::Engine& engine, const std::string& authorization) {
  web::Request request;
  request.method = "POST";
  request.target = "/gated";
  if (!authorization.empty()) request.headers.Add("Authorization", authorization);
  return web::ServeNow(engine, std::move(request));
}

TEST(AdminPermit, OnlyTheTokenWhoseDigestIsSetPasses) {
  ASSERT_TRUE(middleware::SetAdminTokenSha256(kDigest));
  web::Engine engine;
  engine.POST("/gated", {middleware::Permiter(std::make_shared<middleware::AdminPermit>())});

  EXPECT_EQ(post(engine, "Bearer secret-token").status, 200);
  EXPECT_EQ(post(engine, "bearer secret-token").status, 200);
  for (const char* refused :
       {"", "Bearer secret-token2", "Bearer Secret-token", "Basic secret-token", "Bearer ", "secret-token"}) {
    const web::Response r = post(engine, refused);
    EXPECT_EQ(r.status, 403) << refused;
    EXPECT_EQ(r.body, R"({"code":403,"msg":"拒绝服务"})") << refused;
  }
}

TEST(AdminPermit, NoSettingRefusesEverybody) {
  EXPECT_FALSE(middleware::SetAdminTokenSha256(""));
  web::Engine engine;
  engine.POST("/gated", {middleware::Permiter(std::make_shared<middleware::AdminPermit>())});
  EXPECT_EQ(post(engine, "Bearer secret-token").status, 403);
}

TEST(AdminPermit, MalformedDigestsAreRejected) {
  for (const char* bad : {"abc", "930BBDC51B6AED5C2A5678FD6E28DEE7A05E8A4B643CFC0B4427C3EFB86C0D94",
                          "g30bbdc51b6aed5c2a5678fd6e28dee7a05e8a4b643cfc0b4427c3efb86c0d94"}) {
    EXPECT_FALSE(middleware::SetAdminTokenSha256(bad)) << bad;
    EXPECT_FALSE(middleware::AdminTokenSha256().has_value());
  }
}

}  // namespace
