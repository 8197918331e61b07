/*
 * Turns the admin_listen setting into a URL a client on this machine can reach, fetches it once
 * with libcurl and maps the result to an exit status. Health drives the steps: HealthzUrl builds
 * the address, get fetches it, and the answer struct keeps a failed transfer apart from an HTTP
 * status. Each path prints one line before it returns.
 */
#include "ctl/health_command.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "core/host_port.hpp"
#include "ctl/commands.hpp"
#include "logging/logging.hpp"

namespace ctl {

namespace {

// A container's health check runs every few seconds: an answer that takes
// longer than this counts as none.
constexpr long kConnectTimeoutMs = 2000;
constexpr long kTotalTimeoutMs = 5000;
// The body ends up in a single printed line, so only its start is kept.
constexpr std::size_t kBodyShown = 200;

// A wildcard is an address to listen on, not one to ask. Brackets the split took off are put back,
// because a URL needs them around an IPv6 host: "::" gives "[::1]".
std::string loopbackFor(std::string_view host, bool bracketed) {
  if (host.empty() || host == "0.0.0.0" || host == "localhost") return "127.0.0.1";
  if (host == "::") return "[::1]";
  return bracketed ? "[" + std::string(host) + "]" : std::string(host);
}

// Returns the full length even when bytes are dropped, since libcurl takes any other count as a
// write error and ends the transfer. With 150 bytes held and 100 arriving, 50 are appended and 100
// returned.
size_t keepBody(char* data, size_t size, size_t count, void* body) {
  auto* text = static_cast<std::string*>(body);
  const size_t length = size * count;
  if (text->size() < kBodyShown) text->append(data, std::min(length, kBodyShown - text->size()));
  return length;
}

struct answer {
  long status = 0;
  std::string body;
  std::string failure;  // empty when the server answered
};

answer get(const std::string& url) {
  answer result;
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) return {.failure = "cannot make an HTTP client"};
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
  // The operator's port is on this machine: a proxy of the environment never applies.
  curl_easy_setopt(easy.get(), CURLOPT_PROXY, "");
  curl_easy_setopt(easy.get(), CURLOPT_NOPROXY, "*");
  curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
  curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, keepBody);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &result.body);
  const CURLcode code = curl_easy_perform(easy.get());
  if (code != CURLE_OK) {
    // libcurl does not fill the buffer for every error; the code's general text then keeps failure
    // from staying empty, which would read as an answer.
    result.failure = error[0] != '\0' ? error : curl_easy_strerror(code);
    return result;
  }
  // An HTTP error status such as 503 is still CURLE_OK, so the caller has to look at status too.
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &result.status);
  return result;
}

}  // namespace

std::optional<std::string> HealthzUrl(std::string_view adminListen) {
  const std::optional<core::HostPortText> split = core::SplitHostPort(adminListen);
  if (!split || !split->hasPort || !core::ParsePort(split->port)) return std::nullopt;
  return "http://" + loopbackFor(split->host, split->bracketed) + ":" + std::string(split->port) + "/healthz";
}

int Health(const Settings& settings) {
  const std::string& admin = settings.values.server.AdminListen;
  if (admin.empty()) {
    logging::Stdout(
        "the operator's port is off (no admin_listen in [server]), and /healthz is answered only there: "
        "set admin_listen=127.0.0.1:8081\n");
    return kFinding;
  }
  const std::optional<std::string> url = HealthzUrl(admin);
  if (!url) {
    logging::Stdout("admin_listen=" + admin + " names no host:port\n");
    return kFinding;
  }
  const answer got = get(*url);
  if (!got.failure.empty()) {
    logging::Stdout(*url + ": no answer: " + got.failure + "\n");
    return kFinding;
  }
  logging::Stdout((got.status == 200 ? "ok: " : "") + *url + " answered " + std::to_string(got.status) + " " +
                  got.body + "\n");
  return got.status == 200 ? kSuccess : kFinding;
}

}  // namespace ctl
