/*
 * Runs a real fetcher against local peers on loopback addresses and checks the outcome it gives
 * for statuses, redirects, timeouts, size caps, TLS, refused addresses and bad URLs. Most tests
 * build a request with Get, run it through Fetch and compare the result; those about the in-flight
 * limit and stopping call Submit themselves, because they need several requests pending at once.
 * Loopback is refused by default, so tests that must reach a peer lift the rule or exempt an
 * address. Connection counts on the peer show what the result alone can't: whether a request ever
 * left the fetcher.
 */
#include "outbound/fetcher.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "fetching.hpp"
#include "peer.hpp"

namespace outbound {
namespace {

using namespace std::chrono_literals;
using test::AllowingLoopback;
using test::Blocks;
using test::Fetch;
using test::Get;
using test::PeerServer;
using test::TempFolder;

// An answer with an error status is still a full answer: 404 and 500 give kHttpStatus but keep
// their body, content type and URL. A 204 counts as success and has an empty body.
TEST(FetcherTest, ReportsTheStatusTheContentTypeAndTheBody) {
  PeerServer peer("127.0.0.2");
  Fetcher fetcher(AllowingLoopback());
  struct Case {
    int status;
    Outcome outcome;
  };
  for (const Case c : {Case{200, Outcome::kOk}, Case{204, Outcome::kOk}, Case{404, Outcome::kHttpStatus},
                       Case{500, Outcome::kHttpStatus}}) {
    const std::string url = peer.Url("/status/" + std::to_string(c.status));
    const FetchResult result = Fetch(fetcher, Get(url));
    EXPECT_EQ(result.outcome, c.outcome) << url << ": " << result.detail;
    EXPECT_EQ(result.httpStatus, c.status);
    EXPECT_EQ(result.finalUrl, url);
    EXPECT_EQ(result.contentType, "text/plain");
    EXPECT_EQ(result.body, c.status == 204 ? "" : "status " + std::to_string(c.status));
    EXPECT_FALSE(result.bodyCut);
    EXPECT_TRUE(result.redirects.empty());
    EXPECT_GE(result.elapsedMs, 0);
  }
}

TEST(FetcherTest, FollowsRedirectsUpToTheRequestsLimit) {
  PeerServer peer("127.0.0.2");
  Fetcher fetcher(AllowingLoopback());
  // The path counts down to /redirect/0, so the number is how many redirects there are. Get leaves
  // the limit at its default, and five passing while six fails pins that default at five.
  const FetchResult within = Fetch(fetcher, Get(peer.Url("/redirect/5")));
  EXPECT_EQ(within.outcome, Outcome::kOk) << within.detail;
  EXPECT_EQ(within.finalUrl, peer.Url("/redirect/0"));
  EXPECT_EQ(within.body, "arrived");

  const FetchResult over = Fetch(fetcher, Get(peer.Url("/redirect/6")));
  EXPECT_EQ(over.outcome, Outcome::kTooManyRedirects);

  FetchRequest none = Get(peer.Url("/redirect/1"));
  // Zero means no redirect is followed, not that there is no limit.
  none.maxRedirects = 0;
  EXPECT_EQ(Fetch(fetcher, none).outcome, Outcome::kTooManyRedirects);
}

TEST(FetcherTest, ASlowServerIsATimeout) {
  PeerServer peer("127.0.0.2");
  Fetcher fetcher(AllowingLoopback());
  FetchRequest request = Get(peer.Url("/park"));
  request.totalTimeout = 200ms;
  const FetchResult result = Fetch(fetcher, request);
  EXPECT_EQ(result.outcome, Outcome::kTimeout) << result.detail;
  // No answer came before the timeout, so there is no status to report and the field stays 0.
  EXPECT_EQ(result.httpStatus, 0);
  peer.Release();
}

// A listening socket whose queue is full drops new connections' first packets.
class FullListener {
 public:
  // The backlog is 0 and nothing accepts, so the two filler connections use up the room in the
  // queue. A later connect then gets neither an answer nor a refusal, which is what a connect
  // timeout needs.
  FullListener() {
    sockaddr_in address{};
    listener_ = test::ListeningSocket("127.0.0.2", 0, address);
    port_ = ntohs(address.sin_port);
    const socklen_t length = sizeof address;
    for (int& filler : fillers_) {
      // Non-blocking, because a filler that finds the queue full would otherwise hold the
      // constructor in connect.
      filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      connect(filler, reinterpret_cast<sockaddr*>(&address), length);
    }
  }
  ~FullListener() {
    for (int filler : fillers_) close(filler);
    close(listener_);
  }
  int Port() const { return port_; }

 private:
  int listener_ = -1;
  int fillers_[2] = {-1, -1};
  int port_ = 0;
};

TEST(FetcherTest, ConnectTimeOutAndNothingListening) {
  Fetcher fetcher(AllowingLoopback());
  FullListener full;
  FetchRequest unanswered = Get("http://127.0.0.2:" + std::to_string(full.Port()) + "/");
  unanswered.connectTimeout = 200ms;
  // The total timeout is set far above the connect timeout, so the 200 ms one is the first to
  // expire.
  unanswered.totalTimeout = 60s;
  const FetchResult timedOut = Fetch(fetcher, unanswered);
  EXPECT_EQ(timedOut.outcome, Outcome::kTimeout) << timedOut.detail;

  int closed = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.2", &address.sin_addr);
  socklen_t length = sizeof address;
  // The port is still zero here, so bind lets the kernel choose a free one and getsockname reads
  // it back. The socket never listens, so a connect to that port is refused at once instead of
  // timing out.
  ASSERT_EQ(bind(closed, reinterpret_cast<sockaddr*>(&address), length), 0);
  getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length);
  close(closed);  // the port was free a moment ago and nothing listens on it
  const FetchResult refused = Fetch(fetcher, Get("http://127.0.0.2:" + std::to_string(ntohs(address.sin_port)) + "/"));
  EXPECT_EQ(refused.outcome, Outcome::kConnect) << refused.detail;
}

TEST(FetcherTest, CutsTheBodyAtItsCapAndCallsItTooLarge) {
  PeerServer peer("127.0.0.2");
  Fetcher fetcher(AllowingLoopback());
  const std::size_t mebibyte = std::size_t{1} << 20;
  // One byte over the default cap of 1 MiB, which the request leaves unset: 1048577 bytes are
  // offered and 1048576 kept.
  const FetchResult over = Fetch(fetcher, Get(peer.Url("/big/" + std::to_string(mebibyte + 1))));
  EXPECT_EQ(over.outcome, Outcome::kTooLarge) << over.detail;
  EXPECT_TRUE(over.bodyCut);
  EXPECT_EQ(over.body.size(), mebibyte);
  EXPECT_EQ(over.httpStatus, 200);

  FetchRequest exact = Get(peer.Url("/big/1000"));
  // A body exactly as long as the cap is not cut, so the limit is inclusive.
  exact.bodyCap = 1000;
  const FetchResult fits = Fetch(fetcher, exact);
  EXPECT_EQ(fits.outcome, Outcome::kOk);
  EXPECT_FALSE(fits.bodyCut);
  EXPECT_EQ(fits.body.size(), 1000u);
}

TEST(FetcherTest, VerifiesTlsAgainstTheGivenAuthorityOrTheSystems) {
  // Declared before the peer that is given its path, so it is destroyed after it.
  TempFolder folder;
  PeerServer peer("127.0.0.4", folder.Path());
  FetcherOptions trusting = AllowingLoopback();
  trusting.caFile = peer.CaFile();
  Fetcher withAuthority(trusting);
  const FetchResult trusted = Fetch(withAuthority, Get(peer.Url("/status/200")));
  EXPECT_EQ(trusted.outcome, Outcome::kOk) << trusted.detail;
  EXPECT_EQ(trusted.body, "status 200");

  // Same peer and same URL with only caFile left out, so the failure can come only from the
  // authority not being known.
  Fetcher systemOnly(AllowingLoopback());
  const FetchResult unknown = Fetch(systemOnly, Get(peer.Url("/status/200")));
  EXPECT_EQ(unknown.outcome, Outcome::kTls) << unknown.detail;
}

TEST(FetcherTest, RefusedAddressesAreNeverConnectedTo) {
  PeerServer peer("127.0.0.2");
  // Default options, without the allowAll that the other tests set, so the address rule is in
  // force.
  Fetcher fetcher({});
  const std::string port = std::to_string(peer.Port());
  // The peer's address however it is spelt, and names and forms that reach this host.
  const std::string urls[] = {peer.Url("/status/200"),
                              "http://localhost:" + port + "/status/200",
                              "http://2130706434:" + port + "/status/200",
                              "http://[::ffff:127.0.0.2]:" + port + "/status/200",
                              "http://0.0.0.0:" + port + "/status/200",
                              "http://[::1]:" + port + "/status/200"};
  for (const std::string& url : urls) {
    const FetchResult result = Fetch(fetcher, Get(url));
    EXPECT_EQ(result.outcome, Outcome::kRefusedAddress) << url << ": " << result.detail;
  }
  // The outcome alone could also come from a check made after connecting; a count of zero shows
  // the refusal came first.
  EXPECT_EQ(peer.Connections(), 0);
}

TEST(FetcherTest, ARedirectFromAnExemptHostToARefusedOneIsRefused) {
  PeerServer exempt("127.0.0.2");
  PeerServer refused("127.0.0.3");
  FetcherOptions options;
  options.addressRule.exempt = Blocks("127.0.0.2/32");
  Fetcher fetcher(options);
  const FetchResult direct = Fetch(fetcher, Get(exempt.Url("/status/200")));
  EXPECT_EQ(direct.outcome, Outcome::kOk) << direct.detail;

  const std::string target = refused.Url("/status/200");
  const long kinds[] = {301, 302, 303, 307, 308};
  for (const long code : kinds) {
    const std::string from = exempt.Url("/to?code=" + std::to_string(code) + "&u=" + target);
    const FetchResult redirected = Fetch(fetcher, Get(from));
    EXPECT_EQ(redirected.outcome, Outcome::kRefusedAddress) << code << ": " << redirected.detail;
    // The refused target is still reported as the final URL and its redirect is listed, although
    // nothing connected to it. This differs from a redirect past the limit, which is left out of
    // the list.
    EXPECT_EQ(redirected.finalUrl, target) << code;
    ASSERT_EQ(redirected.redirects.size(), 1u) << code;
    EXPECT_EQ(redirected.redirects[0].from, from);
    EXPECT_EQ(redirected.redirects[0].to, target);
    EXPECT_EQ(redirected.redirects[0].httpStatus, code);
  }
  // One connection for the direct fetch and one for each of the five redirect codes, six in all.
  EXPECT_EQ(exempt.Connections(), 1 + static_cast<int>(std::size(kinds)));
  EXPECT_EQ(refused.Connections(), 0);
}

TEST(FetcherTest, OnlyAbsoluteHttpAndHttpsUrlsAreFetched) {
  PeerServer peer("127.0.0.2");
  Fetcher fetcher(AllowingLoopback());
  const std::string hostPort = "127.0.0.2:" + std::to_string(peer.Port());
  // These are an empty URL, other schemes, one without a scheme and one without a host. The last
  // is a good URL that redirects to a file: one, so the scheme has to be checked again at each
  // hop.
  const std::string urls[] = {"",
                              "ftp://" + hostPort + "/",
                              hostPort + "/status/200",
                              "/status/200",
                              "file:///etc/passwd",
                              peer.Url("/to?u=file:///etc/passwd")};
  for (const std::string& url : urls) {
    const FetchResult result = Fetch(fetcher, Get(url));
    EXPECT_EQ(result.outcome, Outcome::kBadUrl) << url << ": " << result.detail;
  }
  EXPECT_EQ(peer.Connections(), 1);  // only the redirect's first step
}

TEST(FetcherTest, SendsTheUserAgentNoCookiesAndThroughNoProxy) {
  // A proxy in the environment that would take every request if honoured.
  setenv("http_proxy", "http://127.0.0.9:9", 1);
  setenv("HTTP_PROXY", "http://127.0.0.9:9", 1);
  PeerServer peer("127.0.0.2");
  {
    // The fetcher lives in an inner block so that it is gone before the proxy variables are
    // removed; it runs with them set throughout.
    Fetcher fetcher(AllowingLoopback());
    FetchRequest request = Get(peer.Url("/cookie"));
    request.userAgent = "Brindlet-Test/1";
    const FetchResult result = Fetch(fetcher, request);
    EXPECT_EQ(result.outcome, Outcome::kOk) << result.detail;
    // The fetch starts at /cookie and ends at /echo, whose body lists the headers of the second
    // request. A cookie kept from the first answer would show there.
    EXPECT_EQ(result.finalUrl, peer.Url("/echo"));
    EXPECT_NE(result.body.find(R"("user-agent": "Brindlet-Test/1")"), std::string::npos) << result.body;
    EXPECT_EQ(result.body.find("cookie"), std::string::npos) << result.body;
  }
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
}

TEST(FetcherTest, PostsABodyWithHeaders) {
  PeerServer peer("127.0.0.2");
  Fetcher fetcher(AllowingLoopback());
  FetchRequest request = Get(peer.Url("/echo"));
  request.method = "POST";
  request.body = R"({"event":"x"})";
  // Each entry is a whole header line, name and value together. The echo gives the names in lower
  // case, hence "x-delivery" below.
  request.headers = {"Content-Type: application/json", "X-Delivery: 17"};
  const FetchResult result = Fetch(fetcher, request);
  EXPECT_EQ(result.outcome, Outcome::kOk) << result.detail;
  EXPECT_NE(result.body.find(R"("method": "POST")"), std::string::npos) << result.body;
  EXPECT_NE(result.body.find(R"("x-delivery": "17")"), std::string::npos) << result.body;
  EXPECT_NE(result.body.find(R"("content-type": "application/json")"), std::string::npos) << result.body;
  EXPECT_NE(result.body.find(R"("body": "{\"event\":\"x\"}")"), std::string::npos) << result.body;
}

TEST(FetcherTest, KeepsAtMostTheLimitInFlight) {
  PeerServer peer("127.0.0.2");
  FetcherOptions options = AllowingLoopback();
  // Two places for three requests, so exactly one has to wait.
  options.maxInFlight = 2;
  Fetcher fetcher(options);
  std::vector<std::future<FetchResult>> results;
  for (int i = 0; i < 3; ++i) {
    // A promise can't be copied, so the callback holds it by shared pointer; it then stays alive
    // until the callback has run, after this loop's variable is gone.
    auto done = std::make_shared<std::promise<FetchResult>>();
    results.push_back(done->get_future());
    fetcher.Submit(Get(peer.Url("/park")), [done](FetchResult r) { done->set_value(std::move(r)); });
  }
  ASSERT_TRUE(peer.WaitParked(2, 2));
  EXPECT_EQ(peer.Connections(), 2);  // the third waits for a free place
  peer.Release();
  ASSERT_TRUE(peer.WaitParked(1, 3));
  // The count rises from 2 to 3 only after the first release, so the third request began when a
  // place came free.
  EXPECT_EQ(peer.Connections(), 3);
  peer.Release();
  for (auto& result : results) {
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(result.get().outcome, Outcome::kOk);
  }
}

TEST(FetcherTest, StopEndsTransfersInFlightAndWaitingOnes) {
  PeerServer peer("127.0.0.2");
  FetcherOptions options = AllowingLoopback();
  // With one place the first request is in flight and the second still waiting, so the stop has
  // one of each to end.
  options.maxInFlight = 1;
  Fetcher fetcher(options);
  std::vector<FetchResult> results;
  std::mutex mutex;
  const auto keep = [&](FetchResult r) {
    // The callbacks may run on another thread than the test's, so the results are guarded both
    // here and where they are read.
    const std::lock_guard lock(mutex);
    results.push_back(std::move(r));
  };
  FetchRequest held = Get(peer.Url("/park"));
  held.totalTimeout = 120s;  // far longer than the test may take: only the stop ends it
  fetcher.Submit(held, keep);
  fetcher.Submit(held, keep);
  ASSERT_TRUE(peer.WaitParked(1, 1));
  fetcher.Stop();
  {
    const std::lock_guard lock(mutex);
    // Nothing waits between Stop and this check, so both callbacks must have run by the time Stop
    // returns.
    ASSERT_EQ(results.size(), 2u);
    for (const FetchResult& result : results) EXPECT_EQ(result.outcome, Outcome::kStopped);
  }
  // After the stop, a request is ended at once, on the submitting thread.
  bool ended = false;
  fetcher.Submit(Get(peer.Url("/status/200")), [&](FetchResult r) { ended = r.outcome == Outcome::kStopped; });
  EXPECT_TRUE(ended);
  // Still one: neither the waiting request nor the one submitted after the stop reached the peer.
  EXPECT_EQ(peer.Connections(), 1);
  peer.Release();
}

}  // namespace
}  // namespace outbound
