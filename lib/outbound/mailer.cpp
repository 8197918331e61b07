#include "outbound/mailer.hpp"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <utility>

#include "outbound/easy_job.hpp"
#include "outbound/easy_options.hpp"
#include "outbound/multi_worker.hpp"
#include "outbound/outcome_of.hpp"

namespace outbound {

namespace {

MailResult failed(Outcome outcome, std::string detail) {
  MailResult result;
  result.outcome = outcome;
  result.detail = std::move(detail);
  return result;
}

// One mail as a curl easy handle: the envelope, the message read from memory.
class MailJob final : public EasyJob {
 public:
  MailJob(MailRequest request, Mailer::Completion done, const MailerOptions& options)
      : request_(std::move(request)), done_(std::move(done)), options_(options) {}

  // The handle goes before the list, because curl keeps a pointer to the recipients and not a
  // copy. Both are still null when the job never began.
  ~MailJob() override {
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    curl_slist_free_all(recipients_);
  }

  // A failed check reports through the completion before null is returned; the worker then drops
  // the job without calling Finish.
  CURL* Begin() override {
    if (!HasScheme(request_.url, {"smtp", "smtps"})) {
      done_(failed(Outcome::kBadUrl, "not an smtp or smtps URL"));
      return nullptr;
    }
    if (request_.to.empty()) {
      done_(failed(Outcome::kRejected, "no recipient"));
      return nullptr;
    }
    if (!configure()) {
      done_(failed(Outcome::kConnect, "the transfer could not be set up"));
      return nullptr;
    }
    return easy_;
  }

  void Finish(CURLcode code) override {
    MailResult result;
    // Read before the outcome is chosen, which depends on it: a send error after a 550 is a
    // rejection, the same error with no reply (0) a connect failure.
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &result.replyCode);
    result.outcome = MailOutcomeOf(code, result.replyCode);
    result.elapsedMs = MillisecondsSince(start_);
    if (code != CURLE_OK) result.detail = error_[0] != '\0' ? error_ : curl_easy_strerror(code);
    done_(std::move(result));
  }

  // Shuts the sockets down without closing them: curl still owns the descriptors and closes them
  // itself through closeSocket.
  void CutConnection() override {
    for (const curl_socket_t socket : sockets_) shutdown(socket, SHUT_RDWR);
  }

  // Leaves easy_ alone, since a job stopped while waiting never made one.
  void Stop() override {
    MailResult result = failed(Outcome::kStopped, "stopped");
    result.elapsedMs = MillisecondsSince(start_);
    done_(std::move(result));
  }

 private:
  // Once one option is refused, `set` skips the rest and the result is false. The reply time-out
  // is the connect time-out in whole seconds, rounded up and at least 1: 1500 ms gives 2, 0 ms
  // gives 1.
  bool configure() {
    easy_ = curl_easy_init();
    if (easy_ == nullptr) return false;
    const MailRequest& r = request_;
    bool ok = SetCommonOptions(easy_, {.url = r.url.c_str(),
                                       .protocols = "smtp,smtps",
                                       .connectTimeout = r.connectTimeout,
                                       .totalTimeout = r.totalTimeout,
                                       .caFile = &options_.caFile,
                                       .errorBuffer = error_,
                                       .owner = this});
    const auto set = [&](CURLoption option, auto value) {
      ok = ok && curl_easy_setopt(easy_, option, value) == CURLE_OK;
    };
    // smtps:// is TLS from the first byte whatever this says; for smtp:// it
    // is STARTTLS or no mail at all.
    set(CURLOPT_USE_SSL, static_cast<long>(r.requireTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    if (!r.user.empty()) {
      set(CURLOPT_USERNAME, r.user.c_str());
      set(CURLOPT_PASSWORD, r.password.c_str());
    }
    // The envelope wants the address in angle brackets; an empty sender becomes "<>", SMTP's null
    // sender.
    envelopeFrom_ = "<" + r.from + ">";
    set(CURLOPT_MAIL_FROM, envelopeFrom_.c_str());
    for (const std::string& to : r.to) {
      // The append copies the string, so a temporary will do. On failure it returns null and
      // leaves the list intact, so recipients_ is replaced only after the check and the destructor
      // can still free it.
      curl_slist* more = curl_slist_append(recipients_, ("<" + to + ">").c_str());
      if (more == nullptr) return false;
      recipients_ = more;
    }
    set(CURLOPT_MAIL_RCPT, recipients_);
    // Every wait for a reply, the QUIT's when the connection closes included.
    set(CURLOPT_SERVER_RESPONSE_TIMEOUT,
        static_cast<long>(std::max<std::int64_t>(1, (r.connectTimeout.count() + 999) / 1000)));
    set(CURLOPT_OPENSOCKETFUNCTION, &MailJob::openSocket);
    set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(this));
    set(CURLOPT_CLOSESOCKETFUNCTION, &MailJob::closeSocket);
    set(CURLOPT_CLOSESOCKETDATA, static_cast<void*>(this));
    set(CURLOPT_UPLOAD, 1L);
    set(CURLOPT_READFUNCTION, &MailJob::read);
    set(CURLOPT_READDATA, static_cast<void*>(this));
    return ok;
  }

  // Hands out the next piece of the text. With 10 bytes of text and room for 4, the calls return
  // 4, 4, 2 and then 0, which tells curl the message is complete.
  static std::size_t read(char* buffer, std::size_t size, std::size_t count, void* self) {
    auto& job = *static_cast<MailJob*>(self);
    const std::size_t bytes = std::min(size * count, job.request_.text.size() - job.sent_);
    std::memcpy(buffer, job.request_.text.data() + job.sent_, bytes);
    job.sent_ += bytes;
    return bytes;
  }

  // The sockets open, kept so that a stop can cut them (all on the worker thread).
  static curl_socket_t openSocket(void* self, curlsocktype, curl_sockaddr* address) {
    const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket != CURL_SOCKET_BAD) static_cast<MailJob*>(self)->sockets_.push_back(socket);
    return socket;
  }

  static int closeSocket(void* self, curl_socket_t socket) {
    std::vector<curl_socket_t>& sockets = static_cast<MailJob*>(self)->sockets_;
    // Forgotten before it is closed: the system may reuse the number at once, and a later cut must
    // not hit a stranger's socket.
    sockets.erase(std::remove(sockets.begin(), sockets.end(), socket), sockets.end());
    return close(socket);
  }

  MailRequest request_;
  Mailer::Completion done_;
  // Owned by the worker, which declares its options before the MultiWorker, so they outlive the
  // jobs.
  const MailerOptions& options_;
  CURL* easy_ = nullptr;
  curl_slist* recipients_ = nullptr;
  std::string envelopeFrom_;
  std::size_t sent_ = 0;
  std::vector<curl_socket_t> sockets_;
  // Set when the job is submitted, so elapsedMs includes the time spent waiting for a slot.
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  char error_[CURL_ERROR_SIZE] = {};
};

}  // namespace

class Mailer::Worker : public WorkerWithOptions<MailerOptions> {
 public:
  using WorkerWithOptions::WorkerWithOptions;
};

Mailer::Mailer(MailerOptions options) : worker_(std::make_unique<Worker>(std::move(options))) {}

// Defined here, where Worker is complete, as the unique_ptr needs to delete it.
Mailer::~Mailer() = default;

void Mailer::Submit(MailRequest request, Completion done) {
  worker_->Submit<MailJob>(std::move(request), std::move(done));
}

void Mailer::Stop() { worker_->Stop(); }

}  // namespace outbound
