#include "outbound/response_heads.hpp"

#include <curl/header.h>

#include <algorithm>

#include "outbound/easy_options.hpp"

namespace outbound {

namespace {

bool IsRedirect(long httpStatus) { return httpStatus >= 300 && httpStatus < 400; }

std::string FieldOfLastAnswer(CURL* easy, const char* name) {
  curl_header* header = nullptr;
  if (curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK) return {};
  return header->value;
}

}  // namespace

RedirectKind RedirectKindOf(long httpStatus) {
  return httpStatus == 301 || httpStatus == 308 ? RedirectKind::kPermanent : RedirectKind::kTemporary;
}

// A head ends with its blank line; the trailers of a chunked body end with
// one too, but they come after no status line.
void ResponseHeads::Line(CURL* easy, std::string_view line) {
  if (line.starts_with("HTTP/")) {
    inHead_ = true;
    return;
  }
  if (!inHead_ || (line != "\r\n" && line != "\n")) return;
  inHead_ = false;
  long httpStatus = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &httpStatus);
  if (httpStatus < 200) return;  // an interim answer (100 Continue)
  heads_.push_back({InfoText(easy, CURLINFO_EFFECTIVE_URL), httpStatus});
}

std::vector<Redirect> ResponseHeads::Redirects(const std::string& finalUrl) const {
  std::vector<Redirect> redirects;
  for (std::size_t i = 0; i < heads_.size(); ++i) {
    const Head& head = heads_[i];
    const bool last = i + 1 == heads_.size();
    const std::string& next = last ? finalUrl : heads_[i + 1].url;
    // The last head led somewhere only when curl went on to another URL.
    if (!IsRedirect(head.httpStatus) || (last && next == head.url)) continue;
    redirects.push_back({head.url, next, head.httpStatus, RedirectKindOf(head.httpStatus)});
  }
  return redirects;
}

ResponseHeaders ResponseHeads::FinalHeaders(CURL* easy, const std::string& finalUrl) const {
  if (heads_.empty() || heads_.back().url != finalUrl) return {};
  ResponseHeaders headers;
  headers.etag = FieldOfLastAnswer(easy, "ETag");
  headers.lastModified = FieldOfLastAnswer(easy, "Last-Modified");
  headers.retryAfter = FieldOfLastAnswer(easy, "Retry-After");
  curl_off_t delay = 0;
  if (!headers.retryAfter.empty() && curl_easy_getinfo(easy, CURLINFO_RETRY_AFTER, &delay) == CURLE_OK) {
    headers.retryAfterSeconds = std::max<curl_off_t>(delay, 0);
  }
  return headers;
}

}  // namespace outbound
