/*
 * Resolves a link found in a feed or page to an absolute http or https address, using libcurl's
 * URL API. The reference is trimmed and screened by its own scheme, then set on a URL handle,
 * alone or on top of the base. Scheme and length are checked again on the result, since a relative
 * reference takes the scheme and more from its base.
 */
#include "feeds/feed_links.hpp"

#include <curl/curl.h>

#include "core/ascii_case.hpp"
#include "core/trim.hpp"

namespace feeds {

namespace {

// Longer addresses are not kept.
constexpr std::size_t kMaxLink = 2048;

// Owns the handle, so that each early return below frees it. curl_url may return null, which the
// user must test.
struct urlHandle {
  CURLU* url = curl_url();
  ~urlHandle() { curl_url_cleanup(url); }
};

std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK) return std::nullopt;
  // libcurl allocates the text, so it is copied before being given back with curl_free.
  std::string copy(text);
  curl_free(text);
  return copy;
}

// The scheme a reference names ("mailto" of "mailto:x"); empty when it
// names none and is relative.
std::string schemeOf(std::string_view reference) {
  const std::size_t colon = reference.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  const std::string_view name = reference.substr(0, colon);
  // A colon after one of these belongs to a path, query or fragment: "/a:b" names no scheme.
  if (name.find_first_of("/?#") != std::string_view::npos) return {};
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(name.front())) return {};
  for (const char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
  }
  return core::AsciiLowered(name);
}

}  // namespace

std::optional<std::string> ResolveHttpLink(std::string_view base, std::string_view reference) {
  const std::string ref(core::Trim(reference, " \t\r\n"));
  // The text reaches libcurl as a C string, which would end at an embedded NUL and resolve only
  // the part before it.
  if (ref.empty() || ref.size() > kMaxLink || ref.find('\0') != std::string::npos) return std::nullopt;
  const std::string scheme = schemeOf(ref);
  // Refuses "mailto:x" or "javascript:x" before libcurl sees it; an empty scheme means a relative
  // reference and goes on.
  if (!scheme.empty() && scheme != "http" && scheme != "https") return std::nullopt;
  urlHandle handle;
  if (handle.url == nullptr) return std::nullopt;
  const std::string baseText(base);
  // The reference alone when it is absolute, else resolved against the base.
  if (curl_url_set(handle.url, CURLUPART_URL, ref.c_str(), 0) != CURLUE_OK) {
    // Once the handle holds the base, setting a relative reference resolves it against that base
    // instead of replacing it.
    if (baseText.empty() || curl_url_set(handle.url, CURLUPART_URL, baseText.c_str(), 0) != CURLUE_OK ||
        curl_url_set(handle.url, CURLUPART_URL, ref.c_str(), 0) != CURLUE_OK) {
      return std::nullopt;
    }
  }
  const std::optional<std::string> resolvedScheme = part(handle.url, CURLUPART_SCHEME);
  if (!resolvedScheme || (*resolvedScheme != "http" && *resolvedScheme != "https")) return std::nullopt;
  std::optional<std::string> resolved = part(handle.url, CURLUPART_URL);
  // A short reference can still grow past the limit when it is joined to a long base.
  if (!resolved || resolved->size() > kMaxLink) return std::nullopt;
  return resolved;
}

}  // namespace feeds
