// The administrator's gate: the bearer token's SHA-256 against the setting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "middleware/permission.hpp"
#include "web/engine.hpp"
#include "web/serve_now.hpp"

namespace {

// SHA-256 of "secret-token".
constexpr const char* kDigest = "930bbdc51b6aed5c2a5678fd6e28dee7a05e8a4b643cfc0b4427c3efb86c0d94";

// An empty authorization adds no header at all, so the empty string in the list of refusals below
// stands for a request without Authorization, not for one with a blank value.
web::Response post(web::Engine& engine, const std::string& authorization) {
  web::Request request;
  request.method = "POST";
  request.target = "/gated";
  if (!authorization.empty()) request.headers.Add("Authorization", authorization);
  return web::ServeNow(engine, std::move(request));
}

// The gate is the route's only handler, so a 200 means that the request went through it without
// being refused.
TEST(AdminPermit, OnlyTheTokenWhoseDigestIsSetPasses) {
  const std::optional<middleware::TokenDigest> digest = middleware::ParseTokenDigest(kDigest);
  ASSERT_TRUE(digest.has_value());
  web::Engine engine{web::Mode::Test};
  engine.POST("/gated", {middleware::Permiter(std::make_shared<middleware::AdminPermit>(digest))});

  EXPECT_EQ(post(engine, "Bearer secret-token").status, 200);
  // The scheme word matches in either case, but the token does not: "Bearer Secret-token" is among
  // the refused values below.
  EXPECT_EQ(post(engine, "bearer secret-token").status, 200);
  for (const char* refused :
       {"", "Bearer secret-token2", "Bearer Secret-token", "Basic secret-token", "Bearer ", "secret-token"}) {
    const web::Response r = post(engine, refused);
    EXPECT_EQ(r.status, 403) << refused;
    EXPECT_EQ(r.body, R"({"code":403,"msg":"拒绝服务"})") << refused;
  }
}

// An empty setting parses to no digest, and a gate built without one refuses even the token that
// passes in the test above.
TEST(AdminPermit, NoSettingRefusesEverybody) {
  EXPECT_FALSE(middleware::ParseTokenDigest("").has_value());
  web::Engine engine{web::Mode::Test};
  engine.POST("/gated", {middleware::Permiter(std::make_shared<middleware::AdminPermit>(std::nullopt))});
  EXPECT_EQ(post(engine, "Bearer secret-token").status, 403);
}

// One value is too short, one is kDigest in upper case, and one has its first digit replaced by g,
// which is no hex digit. The last two have the right length, so a check of length alone would let
// them through.
TEST(AdminPermit, MalformedDigestsAreRejected) {
  for (const char* bad : {"abc", "930BBDC51B6AED5C2A5678FD6E28DEE7A05E8A4B643CFC0B4427C3EFB86C0D94",
                          "g30bbdc51b6aed5c2a5678fd6e28dee7a05e8a4b643cfc0b4427c3efb86c0d94"}) {
    EXPECT_FALSE(middleware::ParseTokenDigest(bad).has_value()) << bad;
  }
}

// The credential is fixed once, before the first gate: a gate built earlier,
// or a second fixing, ends the start. Each case runs in a process of its own
// in which nothing was fixed before.
TEST(AdminPermitDeathTest, GateBeforeTheCredentialOrFixedTwiceEndsTheStart) {
  // This style starts the test binary anew for the child instead of merely forking, so the child
  // inherits no credential that was fixed in this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(middleware::AdminGate(), ::testing::ExitedWithCode(2), "gate is built before the credential is fixed");
  // Fixing "no credential" counts as fixing too: the first call passes nullopt, and the second
  // still ends the process.
  EXPECT_EXIT(
      {
        middleware::FixAdminCredential(std::nullopt);
        middleware::FixAdminCredential(middleware::ParseTokenDigest(kDigest));
      },
      ::testing::ExitedWithCode(2), "credential is fixed twice");
}

// The block runs in a child process whose failed expectations would not reach this one, so both
// outcomes are folded into the exit code: 0 only if the right token passes and the other is
// refused.
TEST(AdminPermitDeathTest, GatesBuiltAfterFixingUseTheCredential) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        middleware::FixAdminCredential(middleware::ParseTokenDigest(kDigest));
        web::Engine engine{web::Mode::Test};
        engine.POST("/gated", {middleware::AdminGate()});
        const bool passes = post(engine, "Bearer secret-token").status == 200;
        const bool refuses = post(engine, "Bearer other").status == 403;
        std::exit(passes && refuses ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
