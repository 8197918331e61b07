/*
 * Sends whole requests through the engine and checks which handlers run, in what order, and which
 * status, headers and body come back. Most tests use ServeNow, which returns the Response, and
 * compare it along with a trace that the handlers append to. The AnswerTest cases call Serve with
 * a Recording responder instead, so that the moment of sending lands in the same trace as the
 * handlers' steps and a failed write can be staged. Handlers and responder hold the trace by
 * reference, so it must outlive the requests served.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "web/engine.hpp"
#include "web/mode.hpp"
#include "web/recovery.hpp"
#include "web/serve_now.hpp"

namespace web {
namespace {

// All requests come from the same peer; the tests vary only the method, the target and the
// headers.
Request Make(std::string method, std::string target, Headers headers = {}) {
  return Request{std::move(method), std::move(target), std::move(headers), "", "10.0.0.9:4711"};
}

// Appends its tag to a trace when it runs.
Handler Mark(std::vector<std::string>& trace, std::string tag) {
  // The trace is captured by reference, the tag by copy: handlers share one trace, while each
  // still has its tag after Mark has returned.
  return Handler([&trace, tag](Context&) { trace.push_back(tag); }, tag);
}

// Offers routes with and without a trailing slash behind one global handler, so that the trace
// shows whether a chain ran at all.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the groups: a group copies the engine's chain when it is created, so a
    // later Use would not reach these routes.
    engine.Use({Mark(trace, "global")});
    engine.Group("api/admin").POST("/", {Handler([](Context& c) { c.WriteString("admin"); })});
    engine.Group("api/tag").POST("/list", {Mark(trace, "list")});
    // Prefix and path are joined with the slashes they lack: this route answers at
    // /api/friendship/list/, with its trailing slash kept.
    engine.Group("api/friendship").POST("list/", {Mark(trace, "friends")});
    engine.Handle("GET", "/docs/", {Mark(trace, "docs")});
  }

  // GoogleTest builds a new fixture for each test, so neither routes nor trace carry over.
  Engine engine{Mode::Test};
  std::vector<std::string> trace;
};

TEST_F(DispatchTest, MatchRunsTheRouteChain) {
  // The query takes no part in matching: the route found is /api/admin/.
  const Response r = ServeNow(engine, Make("POST", "/api/admin/?ignored=1"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "admin");
  EXPECT_EQ(r.Header("Content-Type"), "text/plain; charset=utf-8");
  // The route's handler writes a body but leaves no mark, so only the global one shows.
  EXPECT_EQ(trace, (std::vector<std::string>{"global"}));
}

TEST_F(DispatchTest, MatchesOnTheDecodedPath) {
  // %61 is the letter a, so this is /api/admin/.
  EXPECT_EQ(ServeNow(engine, Make("POST", "/api/%61dmin/")).body, "admin");
}

TEST_F(DispatchTest, InvalidEscapeIs400AndRunsNothing) {
  // "zz" is not a pair of hex digits, so there is no path to match. Unlike a 404, this answer is
  // given without running the global handler, and it closes the connection.
  const Response r = ServeNow(engine, Make("POST", "/api/%zzdmin/"));
  EXPECT_EQ(r.status, 400);
  EXPECT_TRUE(r.closeConnection);
  EXPECT_TRUE(trace.empty());
}

TEST_F(DispatchTest, NothingWrittenSendsEmpty200) {
  const Response r = ServeNow(engine, Make("POST", "/api/tag/list"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "");
  // Without a body no Content-Type is made up.
  EXPECT_EQ(r.Header("Content-Type"), "");
  EXPECT_EQ(trace, (std::vector<std::string>{"global", "list"}));
}

// A JSON text handed over whole becomes the body; after something written
// earlier it is added to it, never in its place.
TEST(BodyTest, JsonTextTakenOverOrAddedToWhatWasWritten) {
  Engine engine{Mode::Test};
  engine.POST("/json", {Handler([](Context& c) { c.RenderJSONBody(201, std::string(R"({"a":1})")); })});
  engine.POST("/both", {Handler([](Context& c) {
                // Puts something in the body first, so that the JSON text cannot simply take its
                // place.
                c.WriteString("x");
                c.RenderJSONBody(200, std::string("{}"));
              })});
  const Response json = ServeNow(engine, Make("POST", "/json"));
  EXPECT_EQ(json.status, 201);
  EXPECT_EQ(json.body, R"({"a":1})");
  EXPECT_EQ(json.Header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(ServeNow(engine, Make("POST", "/both")).body, "x{}");
}

TEST_F(DispatchTest, NotFoundAndNever405) {
  // /api/tag/list exists for POST only, yet other methods get 404 rather than 405. Methods are
  // compared with their case, so "post" is unknown too, and HEAD is not answered either.
  for (const auto& [method, target] : std::vector<std::pair<std::string, std::string>>{{"POST", "/"},
                                                                                       {"POST", "/api/article/x"},
                                                                                       {"PUT", "/api/tag/list"},
                                                                                       {"DELETE", "/api/tag/list"},
                                                                                       {"HEAD", "/api/tag/list"},
                                                                                       {"GET", "/api/tag/list"},
                                                                                       {"post", "/api/tag/list"},
                                                                                       {"CONNECT", "/api/admin"}}) {
    // The trace would otherwise grow with each pass, and the comparison below expects a single
    // entry.
    trace.clear();
    const Response r = ServeNow(engine, Make(method, target));
    EXPECT_EQ(r.status, 404) << method << " " << target;
    EXPECT_EQ(r.body, "404 page not found") << method << " " << target;
    EXPECT_EQ(r.Header("Content-Type"), "text/plain") << method << " " << target;
    EXPECT_EQ(trace, (std::vector<std::string>{"global"})) << "the no-route chain runs";
  }
}

TEST_F(DispatchTest, TrailingSlashRedirectRunsNoHandler) {
  struct Case {
    const char* method;
    const char* target;
    Headers headers;
    int status;
    const char* location;
  };
  // The slash is added or removed to reach the registered path, and it belongs to the path, not
  // the query: /api/admin?x=1 becomes /api/admin/?x=1, and with the prefix /blog it becomes
  // /blog/api/admin/?x=1. GET gets 301; POST gets 307, which makes the client repeat the method
  // and body.
  const Case cases[] = {
      {"POST", "/api/admin", {}, 307, "/api/admin/"},
      {"POST", "/api/friendship/list", {}, 307, "/api/friendship/list/"},
      {"POST", "/api/tag/list/", {}, 307, "/api/tag/list"},
      {"POST", "/api/admin?x=1", {}, 307, "/api/admin/?x=1"},
      {"POST", "/api/admin?x=1", {{"X-Forwarded-Prefix", "/blog"}}, 307, "/blog/api/admin/?x=1"},
      {"GET", "/docs", {}, 301, "/docs/"},
  };
  for (const auto& c : cases) {
    const Response r = ServeNow(engine, Make(c.method, c.target, c.headers));
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.Header("Location"), c.location) << c.target;
    EXPECT_EQ(r.body, "") << c.target;
    EXPECT_EQ(r.Header("Content-Type"), "") << c.target;
  }
  // Checked once for all cases, as nothing clears the trace in between. The global handler is
  // skipped as well, unlike for a 404.
  EXPECT_TRUE(trace.empty());
}

TEST_F(DispatchTest, NoRouteChainMayAnswerOrChangeTheStatus) {
  // An engine without routes, so that any target falls to the no-route chain.
  Engine banner{Mode::Test};
  banner.Use({Handler([](Context& c) {
    if (c.Method() == "GET") {
      // An answer written by the chain stands in place of the 404 text, with its own status and
      // type.
      c.Abort();
      c.Status(200);
      c.WriteString("welcome");
    } else if (c.Method() == "PUT") {
      // Changing the status alone is enough to keep the default text out: the body stays empty.
      c.Status(403);
    }
  })});
  Response r = ServeNow(banner, Make("GET", "/anything"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "welcome");
  EXPECT_EQ(r.Header("Content-Type"), "text/plain; charset=utf-8");
  r = ServeNow(banner, Make("PUT", "/anything"));
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, "");
}

TEST(ChainTest, AbortStopsLaterHandlersButWaitingOnesFinish) {
  std::vector<std::string> trace;
  Engine engine{Mode::Test};
  engine.Use({Handler([&](Context& c) -> Awaitable<void> {
    trace.push_back("outer before");
    // Suspends this handler until the rest of the chain is done, so its last step comes after the
    // gate's.
    co_await c.Next();
    trace.push_back("outer after");
  })});
  engine.POST("/x", {Handler([&](Context& c) {
                       trace.push_back("gate");
                       // Abort only keeps later handlers from starting. The gate itself runs on
                       // and writes its answer afterwards, and the outer handler, already waiting
                       // in Next, is resumed.
                       c.Abort();
                       c.Data(403, "application/json; charset=utf-8", "{}");
                     }),
                     Mark(trace, "never")});
  const Response r = ServeNow(engine, Make("POST", "/x"));
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, "{}");
  EXPECT_EQ(trace, (std::vector<std::string>{"outer before", "gate", "outer after"}));
}

TEST(ChainTest, GroupCopiesTheParentChainAtCreation) {
  std::vector<std::string> trace;
  Engine engine{Mode::Test};
  engine.Use({Mark(trace, "first")});
  // Copies a chain that holds only "first", so "late" never reaches this group. It is kept by
  // reference so that the Use below extends the group itself and not a copy.
  RouterGroup& group = engine.Group("g", {Mark(trace, "group")});
  engine.Use({Mark(trace, "late")});
  group.Use({Mark(trace, "group use")});
  group.POST("/r", {Mark(trace, "route")});
  // Created after "late" was added, so this group has it.
  engine.Group("h").POST("/r", {Mark(trace, "other")});

  ServeNow(engine, Make("POST", "/g/r"));
  EXPECT_EQ(trace, (std::vector<std::string>{"first", "group", "group use", "route"}));
  trace.clear();
  ServeNow(engine, Make("POST", "/h/r"));
  EXPECT_EQ(trace, (std::vector<std::string>{"first", "late", "other"}));
  trace.clear();
  ServeNow(engine, Make("POST", "/none"));
  // The no-route chain follows the engine's own list, so it includes "late" but nothing from the
  // groups.
  EXPECT_EQ(trace, (std::vector<std::string>{"first", "late"}));
}

TEST(ChainTest, ThrowingHandlerGives500AndTheNextRequestIsServed) {
  Engine engine{Mode::Test};
  engine.Use({Recovery(Mode::Test)});
  engine.POST("/boom", {Handler([](Context& c) {
                          c.SetHeader("Content-Type", "application/json");
                          throw std::runtime_error("boom");
                        }),
                        Handler([](Context& c) { c.WriteString("never"); })});
  engine.POST("/late", {Handler([](Context& c) {
                // Writes the answer before throwing: Recovery must then leave the status 201 alone
                // instead of turning it into 500.
                c.Data(201, "text/plain", "partial");
                throw std::logic_error("late");
              })});
  // The exception type is the same as in /boom, so only the message can tell that the peer is
  // gone. The connection is then to be dropped.
  engine.POST("/gone", {Handler([](Context&) { throw std::runtime_error("write: Broken pipe"); })});
  engine.POST("/ok", {Handler([](Context& c) { c.WriteString("fine"); })});

  Response r = ServeNow(engine, Make("POST", "/boom", {{"Authorization", "Bearer t0ken"}}));
  EXPECT_EQ(r.status, 500);
  // Also shows that the second handler of /boom did not run, as it would have written "never".
  EXPECT_EQ(r.body, "");
  EXPECT_FALSE(r.dropConnection);

  r = ServeNow(engine, Make("POST", "/ok"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "fine");

  r = ServeNow(engine, Make("POST", "/late"));
  EXPECT_EQ(r.status, 201) << "an answer already written keeps its status";

  r = ServeNow(engine, Make("POST", "/gone"));
  EXPECT_TRUE(r.dropConnection);
  EXPECT_TRUE(r.closeConnection);
}

// Engines of different modes side by side: each prints and records by its own.
TEST(ModeTest, DebugLinesAndTheRequestHeadInTheRecordOnlyInDebugMode) {
  for (const Mode mode : {Mode::Debug, Mode::Release, Mode::Test}) {
    const bool debug = mode == Mode::Debug;
    ::testing::internal::CaptureStdout();
    // The engine itself is discarded; only the lines printed while it is built matter.
    Engine::Default(mode);
    const std::string warnings = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(warnings.find("[BRINDLET-debug] [WARNING] Running in debug mode.") != std::string::npos, debug)
        << warnings;

    ::testing::internal::CaptureStdout();
    Engine engine{mode};
    engine.Use({Recovery(mode)});
    engine.POST("/boom", {Handler([](Context&) { throw std::runtime_error("boom"); }, "boom")});
    // Compared as a whole, padding included, and empty outside debug mode. The two handlers
    // counted are Recovery and the route's own.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              debug ? "[BRINDLET-debug] POST   /boom                     --> boom (2 handlers)\n" : "");

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ServeNow(engine, Make("POST", "/boom", {{"Authorization", "Bearer t0ken"}})).status, 500);
    const std::string record = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(record.find("panic recovered:\n"), std::string::npos) << record;
    // The record is written in each mode, but the request's head only in debug mode, and there
    // with the Authorization value replaced by an asterisk.
    EXPECT_EQ(record.find("\nPOST /boom HTTP/1.1\r\nAuthorization: *\r\n") != std::string::npos, debug) << record;
  }
}

TEST(ChainTest, ThrowingWithoutRecoveryStillAnswers500) {
  Engine engine{Mode::Test};
  // An int is no std::exception, so a catch for that type alone would let it through.
  engine.POST("/boom", {Handler([](Context&) { throw 42; })});
  EXPECT_EQ(ServeNow(engine, Make("POST", "/boom")).status, 500);
}

TEST(ChainTest, AtMost62Handlers) {
  // In this style GoogleTest starts the test binary again for each death test instead of only
  // forking.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Handler noop([](Context&) {});
  Engine engine{Mode::Test};
  engine.Use({noop, noop});
  // The two global handlers count: 2 + 60 = 62 just fits, while 2 + 61 = 63 below does not.
  engine.POST("/fits", HandlersChain(60, noop));
  EXPECT_EQ(ServeNow(engine, Make("POST", "/fits")).status, 200);
  EXPECT_EXIT(engine.POST("/over", HandlersChain(61, noop)), ::testing::ExitedWithCode(2), "at most 62");
  // The limit applies when a group is created, before it has any route.
  EXPECT_EXIT(engine.Group("g", HandlersChain(61, noop)), ::testing::ExitedWithCode(2), "at most 62");
}

// A responder that notes when the answer arrives, and may fail to write it.
// With `sent`, it sends that status in the answer's place.
class Recording final : public Responder {
 public:
  // A default error_code tests false, so without a failure given Send succeeds; a zero `sent`
  // means the response's own status.
  Recording(std::vector<std::string>& trace, std::error_code failure = {}, int sent = 0)
      : trace_(trace), failure_(failure), sent_(sent) {}
  Awaitable<int> Send(Response response) override {
    // Noted before the failure is thrown and before the status is replaced, so the trace shows
    // each attempt with the status the engine asked for.
    trace_.push_back("send " + std::to_string(response.status) + (response.dropConnection ? " drop" : ""));
    // A response that drops the connection gets through even with a failure set; it would
    // otherwise raise the same error again.
    if (failure_ && !response.dropConnection) throw std::system_error(failure_, "write");
    co_return sent_ != 0 ? sent_ : response.status;
  }

 private:
  std::vector<std::string>& trace_;
  std::error_code failure_;
  int sent_;
};

// Returns once the loop has no work left, so the trace is complete by then and the responder need
// only live as long as this call. The coroutine's result is discarded, an exception included, so
// the tests judge by what was recorded.
void Serve(Engine& engine, Request request, Responder& responder) {
  boost::asio::io_context io;
  boost::asio::co_spawn(io, engine.Serve(std::move(request), responder), boost::asio::detached);
  io.run();
}

// Around the chain: what the access log would see after the rest has run.
Handler Outer(std::vector<std::string>& trace) {
  return Handler([&trace](Context& c) -> Awaitable<void> {
    co_await c.Next();
    trace.push_back("after, status " + std::to_string(c.StatusCode()));
    for (const std::string& error : c.Errors()) trace.push_back("error: " + error);
  });
}

TEST(AnswerTest, SentWhenTheChainRunsOutBeforeWaitingStepsGoOn) {
  std::vector<std::string> trace;
  Engine engine{Mode::Test};
  // Outer stands before Recovery, so it resumes after Recovery has dealt with a failure and sees
  // the errors left in the context.
  engine.Use({Outer(trace), Recovery(Mode::Test)});
  engine.POST("/x", {Handler([&](Context& c) {
                trace.push_back("route");
                c.WriteString("x");
              })});
  Recording responder(trace);
  Serve(engine, Make("POST", "/x"), responder);
  Serve(engine, Make("POST", "/none"), responder);
  // The answer goes out once the last handler has returned, while Outer still waits in Next: "send
  // 200" comes before "after, status 200". The second request has no route, but its no-route chain
  // follows the same order.
  EXPECT_EQ(trace,
            (std::vector<std::string>{"route", "send 200", "after, status 200", "send 404", "after, status 404"}));
}

// The steps after the answer (the access log) and the observer see the
// status the transport sent, for a route's answer and for one without a chain.
TEST(AnswerTest, TheStatusSentInTheAnswersPlaceIsTheOneRecorded) {
  std::vector<std::string> trace;
  std::vector<int> observed;
  Engine engine{Mode::Test};
  engine.Use({Outer(trace)});
  engine.POST("/x", {Handler([](Context& c) { c.WriteString("x"); })});
  // Called for a redirect as well, although no handler runs for it.
  engine.SetObserver([&observed](const RequestDone& done) { observed.push_back(done.status); });
  Recording responder(trace, {}, 503);
  Serve(engine, Make("POST", "/x"), responder);
  Serve(engine, Make("POST", "/x/"), responder);  // the redirect, sent directly
  // The first entry keeps the engine's 200, as Recording notes it before answering 503; Outer
  // resumes later and already sees 503. The redirect adds only its send.
  EXPECT_EQ(trace, (std::vector<std::string>{"send 200", "after, status 503", "send 307"}));
  EXPECT_EQ(observed, (std::vector<int>{503, 503}));
}

TEST(AnswerTest, FailedWriteReachesRecovery) {
  struct Case {
    std::error_code failure;
    std::vector<std::string> trace;
    // Whether the failure counts as a broken connection: the record then has no "panic recovered"
    // and the error is left in the context.
    bool brokenRecord;
  };
  const Case cases[] = {
      {std::error_code(EPIPE, std::system_category()),
       {"send 200", "after, status 200", "error: write: Broken pipe"},
       true},
      {std::error_code(ECONNRESET, std::system_category()),
       {"send 200", "after, status 200", "error: write: Connection reset by peer"},
       true},
      // Another failure is a failure like any: the record names it, the answer stands.
      {std::error_code(EIO, std::system_category()), {"send 200", "after, status 200"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> trace;
    Engine engine{Mode::Test};
    engine.Use({Outer(trace), Recovery(Mode::Test)});
    engine.POST("/big", {Handler([](Context& c) { c.WriteString(std::string(1 << 20, 'b')); })});
    Recording responder(trace, c.failure);
    ::testing::internal::CaptureStderr();
    Serve(engine, Make("POST", "/big", {{"Authorization", "Bearer secret"}}), responder);
    const std::string record = ::testing::internal::GetCapturedStderr();
    // The status stays 200 after a failed write, and no second send appears in the trace.
    EXPECT_EQ(trace, c.trace) << c.failure.message();
    EXPECT_NE(record.find("write: " + c.failure.message()), std::string::npos) << record;
    // Checks both directions at once: the words must be missing for a broken connection and
    // present for any other failure.
    EXPECT_EQ(record.find("panic recovered") == std::string::npos, c.brokenRecord) << record;
    if (c.brokenRecord) {
      // For a broken connection the request's head is recorded even in test mode, again with the
      // Authorization value masked.
      EXPECT_NE(record.find("\nPOST /big HTTP/1.1\r\nAuthorization: *\r\n"), std::string::npos) << record;
    }
  }
}

TEST(AnswerTest, FailedWriteWithoutRecoveryEndsQuietly) {
  std::vector<std::string> trace;
  Engine engine{Mode::Test};
  engine.POST("/x", {Handler([](Context& c) { c.WriteString("x"); })});
  Recording responder(trace, std::error_code(EPIPE, std::system_category()));
  Serve(engine, Make("POST", "/x"), responder);
  // A 500 tried after the failed write would show as a second send.
  EXPECT_EQ(trace, (std::vector<std::string>{"send 200"})) << "nothing is sent twice";
}

}  // namespace
}  // namespace web
