#include "outbound/mailer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fetching.hpp"

namespace outbound {
namespace {

using namespace std::chrono_literals;

// A mail server that takes connections (the kernel does) and answers nothing,
// or only its greeting.
class SilentServer {
 public:
  SilentServer() {
    sockaddr_in address{};
    listener_ = test::ListeningSocket("127.0.0.1", 8, address);
    url_ = "smtp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }
  ~SilentServer() {
    if (held_ >= 0) close(held_);
    close(listener_);
  }
  const std::string& Url() const { return url_; }
  // Takes the first connection, greets it and reads the client's first
  // command (EHLO), then answers nothing more: the client is mid-session.
  bool GreetAndHold(std::chrono::milliseconds timeout) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, static_cast<int>(timeout.count())) != 1) return false;
    held_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    static constexpr char kGreeting[] = "220 mail.example ready\r\n";
    if (held_ < 0 || send(held_, kGreeting, sizeof kGreeting - 1, MSG_NOSIGNAL) < 0) return false;
    pollfd command{held_, POLLIN, 0};
    char line[256];
    return poll(&command, 1, static_cast<int>(timeout.count())) == 1 && recv(held_, line, sizeof line, 0) > 0;
  }

 private:
  int listener_ = -1;
  int held_ = -1;
  std::string url_;
};

MailRequest mailTo(std::string url) {
  MailRequest request;
  request.url = std::move(url);
  request.from = "blog@blog.example";
  request.to = {"owner@blog.example"};
  request.text = "Subject: x\r\n\r\nbody\r\n";
  return request;
}

// Submits and waits for the result, bounded.
MailResult send(Mailer& mailer, MailRequest request) {
  auto done = std::make_shared<std::promise<MailResult>>();
  std::future<MailResult> result = done->get_future();
  mailer.Submit(std::move(request), [done](MailResult r) { done->set_value(std::move(r)); });
  if (result.wait_for(60s) != std::future_status::ready) {
    ADD_FAILURE() << "no result";
    return {};
  }
  return result.get();
}

TEST(MailerTest, RefusesWhatCannotBeSentBeforeAnyConnection) {
  Mailer mailer({});
  struct Case {
    MailRequest request;
    Outcome outcome;
  };
  MailRequest noRecipient = mailTo("smtp://127.0.0.1:9");
  noRecipient.to.clear();
  for (const Case& c : {Case{mailTo("http://127.0.0.1:9/"), Outcome::kBadUrl},
                        Case{mailTo("127.0.0.1:25"), Outcome::kBadUrl}, Case{noRecipient, Outcome::kRejected}}) {
    const MailResult result = send(mailer, c.request);
    EXPECT_EQ(result.outcome, c.outcome) << c.request.url << ": " << result.detail;
    EXPECT_EQ(result.replyCode, 0);
  }
}

TEST(MailerTest, AServerThatNeverGreetsTimesOut) {
  SilentServer server;
  Mailer mailer({});
  MailRequest request = mailTo(server.Url());
  request.connectTimeout = 300ms;
  request.totalTimeout = 300ms;
  const MailResult result = send(mailer, request);
  EXPECT_EQ(result.outcome, Outcome::kTimeout) << result.detail;
}

TEST(MailerTest, StopEndsMailsInFlightAndWaitingOnes) {
  SilentServer server;
  Mailer mailer({.maxInFlight = 1, .caFile = ""});
  std::vector<MailResult> results;
  std::mutex mutex;
  const auto keep = [&](MailResult r) {
    const std::lock_guard lock(mutex);
    results.push_back(std::move(r));
  };
  MailRequest held = mailTo(server.Url());
  held.connectTimeout = 120s;  // far longer than the test may take: only the stop ends it
  held.totalTimeout = 120s;
  mailer.Submit(held, keep);
  mailer.Submit(held, keep);
  // The first in flight, waiting for the reply to its EHLO; the second waiting its turn.
  ASSERT_TRUE(server.GreetAndHold(10s));
  // Nothing waits for the server's goodbye (its reply time-out is the test's).
  mailer.Stop();
  {
    const std::lock_guard lock(mutex);
    ASSERT_EQ(results.size(), 2u);
    for (const MailResult& result : results) EXPECT_EQ(result.outcome, Outcome::kStopped);
  }
  // After the stop, a mail is ended at once, on the submitting thread.
  bool ended = false;
  mailer.Submit(held, [&](MailResult r) { ended = r.outcome == Outcome::kStopped; });
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace outbound
