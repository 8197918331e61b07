// The operator's engine driven in-process, without a socket or a database.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "admin_credential.hpp"
#include "metrics/metrics.hpp"
#include "routes/operator_engine.hpp"
#include "routes/operator_metrics.hpp"
#include "utils/readiness.hpp"
#include "web/engine.hpp"
#include "web/serve_now.hpp"

namespace {

// The credential is fixed before the engine is built, so its gates meet a process with no
// administrator. Each test builds its own engine, and the repeated call does nothing after the
// first.
std::unique_ptr<web::Engine> buildOperatorEngine() {
  app_test::FixNoAdminCredential();
  return routes::BuildOperatorEngine(web::Mode::Test, web::ClientRule{}, routes::Wiring{});
}

// Takes the strings by value and moves them into the request; ServeNow hands back the whole
// response without a listener.
web::Response call(web::Engine& engine, std::string method, std::string target, std::string body = {}) {
  web::Request request;
  request.method = std::move(method);
  request.target = std::move(target);
  request.body = std::move(body);
  return web::ServeNow(engine, std::move(request));
}

TEST(OperatorEngineTest, ReadinessFollowsTheState) {
  auto engine = buildOperatorEngine();
  struct Case {
    utils::Readiness state;
    int status;
    const char* body;
  };
  for (const Case& c : {Case{utils::Readiness::Starting, 503, R"({"status":"starting"})"},
                        Case{utils::Readiness::Ready, 200, R"({"status":"ready"})"},
                        Case{utils::Readiness::Stopping, 503, R"({"status":"stopping"})"}}) {
    // The engine was built before this change, so the test also shows that readiness is read at
    // each request and not kept from construction.
    utils::SetReadiness(c.state);
    const web::Response r = call(*engine, "GET", "/readyz");
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(r.body, c.body);
  }
  // Readiness is state of the whole process; it is put back so that later tests don't find it at
  // Stopping.
  utils::SetReadiness(utils::Readiness::Starting);
}

TEST(OperatorEngineTest, ServesTheConsoleAndNoBanner) {
  auto engine = buildOperatorEngine();
  const web::Response page = call(*engine, "GET", "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<!DOCTYPE html>"), std::string::npos);
  // The public tag list is not among this engine's routes, hence 404 and not a refusal.
  EXPECT_EQ(call(*engine, "GET", "/api/tag/list").status, 404);
}

// With no credential set, each of these must answer 403. A 404 would mean that the route is not
// registered here at all.
TEST(OperatorEngineTest, AdministratorsRoutesAreGated) {
  auto engine = buildOperatorEngine();
  for (const char* path : {"/api/admin/friendship/list/", "/api/admin/friendship/update/", "/api/admin/tag/delete/",
                           "/api/admin/tag/rename/", "/api/tag/add", "/api/friendship/approval/"}) {
    const web::Response r = call(*engine, "POST", path, "{}");
    EXPECT_EQ(r.status, 403) << path;
  }
}

TEST(OperatorEngineTest, ObserverCountsTheGateAndUnmatchedPaths) {
  auto engine = buildOperatorEngine();
  // Attached before the calls, as only requests made afterwards can be counted; the listener label
  // "unit" tells these counts from others in the process.
  routes::AttachMetrics(*engine, "unit");
  call(*engine, "POST", "/api/admin/tag/delete/", "{}");
  call(*engine, "POST", "/not/a/route/42", "{}");
  const std::string text = metrics::Scrape();
  // The route label holds the registered path, and a path that matches nothing is counted as
  // "unmatched" instead of by its own text, so arbitrary paths can't each add a new series.
  EXPECT_NE(text.find(R"(brindlet_requests_total{code="403",listener="unit",route="/api/admin/tag/delete/"} 1)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"(brindlet_requests_total{code="404",listener="unit",route="unmatched"} 1)"), std::string::npos)
      << text;
}

}  // namespace
