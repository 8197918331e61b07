#pragma once

// Outbound mail over SMTP through libcurl, on a worker thread of its own
// (the fetcher's design): callers hand a mail over and get the result in a
// callback, so nothing that submits ever waits on the network.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "outbound/outcome.hpp"

namespace outbound {

struct MailRequest {
  std::string url;         // smtp://host:port or smtps://host:port
  bool requireTls = true;  // smtp://: STARTTLS or nothing is sent; false: plain SMTP
  std::string user;        // the AUTH login when not empty
  std::string password;
  std::string from;             // the envelope's sender, a bare address
  std::vector<std::string> to;  // the envelope's recipients, bare addresses
  std::string text;             // the message as it goes on the wire, CRLF lines

  std::chrono::milliseconds connectTimeout{10000};
  std::chrono::milliseconds totalTimeout{60000};
};

struct MailResult {
  Outcome outcome = Outcome::kStopped;  // kOk once the server took the message
  long replyCode = 0;                   // the server's last reply code; 0 when none came
  std::int64_t elapsedMs = 0;
  std::string detail;  // the library's message for a failure
};

struct MailerOptions {
  std::size_t maxInFlight = 1;  // mails beyond it wait their turn, in order (0 counts as 1)
  std::string caFile;           // trusted authorities for SMTPS and STARTTLS; empty: the system's
};

class Mailer {
 public:
  // Runs once per result, on the worker thread (or, after Stop(), on the
  // submitting thread). It must be quick, must not throw and must not call
  // Stop() or destroy the mailer; it may submit.
  using Completion = std::function<void(MailResult)>;

  explicit Mailer(MailerOptions options);
  ~Mailer();  // stops

  Mailer(const Mailer&) = delete;
  Mailer& operator=(const Mailer&) = delete;

  // Safe from any thread, completions included.
  void Submit(MailRequest request, Completion done);

  // Ends every mail in flight or waiting (each completed as kStopped) and
  // the worker thread; returns when they are done. Idempotent.
  void Stop();

 private:
  class Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace outbound
