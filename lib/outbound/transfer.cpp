/*
 * Carries out one HTTP request on a curl easy handle and turns what happened into a FetchResult.
 * Make checks the URL and sets the handle up. While the transfer runs, curl calls Write, Header
 * and OpenSocket with the Transfer as their argument, and they collect the body, the response
 * heads and the flags for a cut body and a refused address. Result combines these with curl's code
 * once curl is done, while Stopped uses none of them.
 */
#include "outbound/transfer.hpp"

#include <sys/socket.h>

#include <utility>

#include "outbound/easy_options.hpp"
#include "outbound/outcome_of.hpp"

namespace outbound {

bool IsHttpUrl(const std::string& url) { return HasScheme(url, {"http", "https"}); }

// The rule is held by reference and asked whenever a socket is opened, so it has to outlive the
// transfer.
Transfer::Transfer(FetchRequest request, const AddressRule& rule) : request_(std::move(request)), rule_(rule) {}

Transfer::~Transfer() {
  // curl keeps only a pointer to the header list, so the handle goes before the list does.
  if (easy_ != nullptr) curl_easy_cleanup(easy_);
  curl_slist_free_all(headers_);
}

std::unique_ptr<Transfer> Transfer::Make(FetchRequest request, const AddressRule& rule, const std::string& caFile,
                                         FetchResult& failure) {
  failure = FetchResult{};
  // Taken before the request is moved from, so that a failure at either step names the URL.
  failure.finalUrl = request.url;
  if (!IsHttpUrl(request.url)) {
    failure.outcome = Outcome::kBadUrl;
    failure.detail = "not an absolute http or https URL";
    return nullptr;
  }
  // From here the destructor frees whatever Configure had built before it failed.
  std::unique_ptr<Transfer> transfer(new Transfer(std::move(request), rule));
  if (!transfer->Configure(caFile)) {
    failure.outcome = Outcome::kConnect;
    failure.detail = "the transfer could not be set up";
    return nullptr;
  }
  return transfer;
}

bool Transfer::Configure(const std::string& caFile) {
  easy_ = curl_easy_init();
  if (easy_ == nullptr) return false;
  bool ok = true;
  const auto set = [&](CURLoption option, auto value) {
    // Once an option fails, ok stays false and the later ones are skipped, so the return value
    // covers them all.
    ok = ok && curl_easy_setopt(easy_, option, value) == CURLE_OK;
  };
  const FetchRequest& r = request_;
  ok = SetCommonOptions(easy_, {.url = r.url.c_str(),
                                .protocols = "http,https",
                                .connectTimeout = r.connectTimeout,
                                .totalTimeout = r.totalTimeout,
                                .caFile = &caFile,
                                .errorBuffer = error_,
                                .owner = this});
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, static_cast<long>(r.maxRedirects));
  if (!r.userAgent.empty()) set(CURLOPT_USERAGENT, r.userAgent.c_str());
  // An empty list: every encoding this libcurl decodes.
  if (r.acceptEncoded) set(CURLOPT_ACCEPT_ENCODING, "");
  set(CURLOPT_WRITEFUNCTION, &Transfer::Write);
  set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  set(CURLOPT_HEADERFUNCTION, &Transfer::Header);
  set(CURLOPT_HEADERDATA, static_cast<void*>(this));
  set(CURLOPT_OPENSOCKETFUNCTION, &Transfer::OpenSocket);
  set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(this));
  if (!AddRequestHeaders()) return false;
  if (headers_ != nullptr) set(CURLOPT_HTTPHEADER, headers_);
  // Any method but GET carries a body, even an empty one. The size is set before the copy because
  // curl copies that many bytes; without it the body would end at its first zero byte.
  if (r.method != "GET") {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    set(CURLOPT_COPYPOSTFIELDS, r.body.c_str());
    if (r.method != "POST") set(CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }
  return ok;
}

bool Transfer::AddHeaderLine(const std::string& line) {
  curl_slist* more = curl_slist_append(headers_, line.c_str());
  if (more == nullptr) return false;
  headers_ = more;
  return true;
}

// The validators came from a server's answer: one that would end its line
// early (and start another header) is left out, so the request goes
// unconditional.
bool Transfer::AddRequestHeaders() {
  for (const std::string& line : request_.headers) {
    if (!AddHeaderLine(line)) return false;
  }
  const auto addValidator = [&](std::string_view name, const std::string& value) {
    // True means that nothing failed, not that a header was added. conditional_ is set only past
    // this check, so it reflects what is really sent.
    if (value.empty() || value.find_first_of("\r\n") != std::string::npos) return true;
    conditional_ = true;
    return AddHeaderLine(std::string(name) + ": " + value);
  };
  return addValidator("If-None-Match", request_.ifNoneMatch) &&
         addValidator("If-Modified-Since", request_.ifModifiedSince);
}

std::size_t Transfer::Write(char* data, std::size_t size, std::size_t count, void* self) {
  auto& transfer = *static_cast<Transfer*>(self);
  const std::size_t bytes = size * count;
  // body_ never grows past the cap, so this cannot wrap. With a cap of 10 and 8 bytes held, a
  // chunk of 5 leaves 2 in the body and sets bodyCut_; a chunk of 2 fits and cuts nothing.
  const std::size_t room = transfer.request_.bodyCap - transfer.body_.size();
  if (bytes > room) {
    transfer.body_.append(data, room);
    transfer.bodyCut_ = true;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer.body_.append(data, bytes);
  return bytes;
}

std::size_t Transfer::Header(char* data, std::size_t size, std::size_t count, void* self) {
  auto& transfer = *static_cast<Transfer*>(self);
  transfer.heads_.Line(transfer.easy_, std::string_view(data, size * count));
  return size * count;
}

// Every connection, the first and each redirect's, opens its socket here,
// with the address it is about to connect to: the one place to judge it.
curl_socket_t Transfer::OpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address) {
  auto& transfer = *static_cast<Transfer*>(self);
  if (purpose != CURLSOCKTYPE_IPCXN || !transfer.rule_.Allows(&address->addr, address->addrlen)) {
    // curl learns only that it got no socket; the flag tells OutcomeOf that the rule was the
    // reason.
    transfer.refused_ = true;
    return CURL_SOCKET_BAD;
  }
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

FetchResult Transfer::Result(CURLcode code) {
  FetchResult result;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &result.httpStatus);
  result.outcome = OutcomeOf({.code = code,
                              .httpStatus = result.httpStatus,
                              .refused = refused_,
                              .bodyCut = bodyCut_,
                              .conditional = conditional_});
  // Read first, because Redirects and FinalHeaders both compare the heads against it.
  result.finalUrl = InfoText(easy_, CURLINFO_EFFECTIVE_URL);
  result.redirects = heads_.Redirects(result.finalUrl);
  result.contentType = InfoText(easy_, CURLINFO_CONTENT_TYPE);
  result.headers = heads_.FinalHeaders(easy_, result.finalUrl);
  result.body = std::move(body_);
  result.bodyCut = bodyCut_;
  result.elapsedMs = MillisecondsSince(start_);
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && bodyCut_)) {
    result.detail = error_[0] != '\0' ? error_ : curl_easy_strerror(code);
  }
  return result;
}

// Asks curl nothing: the URL is the one requested, even if redirects were followed, and the body
// read so far is left out.
FetchResult Transfer::Stopped() const {
  FetchResult result;
  result.outcome = Outcome::kStopped;
  result.finalUrl = request_.url;
  result.elapsedMs = MillisecondsSince(start_);
  result.detail = "stopped";
  return result;
}

}  // namespace outbound
