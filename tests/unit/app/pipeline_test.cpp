// The uniform handler driven in-process: decode, check, logic, answer.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "consts/resp_header.hpp"
#include "message/header.hpp"
#include "utils/context.hpp"
#include "web/engine.hpp"
#include "web/serve_now.hpp"

namespace {

struct EchoReq : message::JSONRequest<EchoReq> {
  std::int64_t ID = 0;
  std::string Name;
  static constexpr auto Fields() {
    return std::tuple{core::Member("id", &EchoReq::ID), core::Member("name", &EchoReq::Name)};
  }
};

struct EchoResp {
  message::BaseRespHeader Header;
  std::int64_t ID = 0;
  std::string Name;
  static constexpr auto Fields() {
    return std::tuple{core::Member("header", &EchoResp::Header), core::Member("id", &EchoResp::ID),
                      core::Member("name", &EchoResp::Name)};
  }
};

// Counts the runs of echo, so that a test can tell a skipped logic from one that ran and had its
// answer replaced. SetUp resets it because it outlives the fixture.
int logicCalls = 0;

// The downcast holds because the route is registered with EasyHandler<EchoReq>, which decodes into
// that type. An empty result lets the request go on to the logic; a filled one carries the value
// to answer and an error.
utils::CheckResult refuseNegative(web::Context&, message::BaseReqInter& req) {
  if (static_cast<EchoReq&>(req).ID < 0) return {consts::ParamErrorRespHeader, core::Error("negative")};
  return {};
}

core::Awaitable<utils::RespValue> echo(web::Context&, message::BaseReqInter& req) {
  ++logicCalls;
  auto& r = static_cast<EchoReq&>(req);
  co_return EchoResp{consts::SuccessRespHeader, r.ID, r.Name};
}

web::Response post(web::Engine& engine, std::string body) {
  web::Request request;
  request.method = "POST";
  request.target = "/echo";
  request.body = std::move(body);
  return web::ServeNow(engine, std::move(request));
}

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logicCalls = 0;
    engine.POST("/echo", {utils::EasyHandler<EchoReq>(refuseNegative, echo)});
  }
  web::Engine engine{web::Mode::Test};
};

TEST_F(PipelineTest, DecodedRecordReachesTheLogicAndIsAnsweredAsJSON) {
  const web::Response r = post(engine, R"({"ID":7,"name":"<b>"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(r.body, R"({"header":{"code":200,"msg":"ok"},"id":7,"name":"\u003cb\u003e"})");
}

TEST_F(PipelineTest, EachRequestGetsAFreshRecord) {
  post(engine, R"({"id":7,"name":"first"})");
  // The body null decodes without an error and sets no field, so the answer shows the defaults 0
  // and "". A record kept from the first request would show 7 and "first".
  EXPECT_EQ(post(engine, "null").body, R"({"header":{"code":200,"msg":"ok"},"id":0,"name":""})");
}

TEST_F(PipelineTest, UndecodableBodyIsAParameterErrorAndSkipsCheckAndLogic) {
  // In turn: no JSON at all, an array where an object is needed, a string for an integer, and a
  // number written with a fraction, refused even though 5.0 is whole. The HTTP status stays 200;
  // the error code is in the body.
  for (const char* body : {"", "[]", "{\"id\":\"5\"}", "{\"id\":5.0}"}) {
    const web::Response r = post(engine, body);
    EXPECT_EQ(r.status, 200) << body;
    EXPECT_EQ(r.body, R"({"code":400,"msg":"参数错误"})") << body;
  }
  EXPECT_EQ(logicCalls, 0);
}

// An id of -1 decodes well, so it is refuseNegative that stops it. The answer is the bare header
// value from the check, not an EchoResp wrapped around it.
TEST_F(PipelineTest, RefusalAnswersTheChecksValueWithoutRunningTheLogic) {
  const web::Response r = post(engine, R"({"id":-1})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"code":400,"msg":"参数错误"})");
  EXPECT_EQ(logicCalls, 0);
}

}  // namespace
