#include "outbound/html_links.hpp"

#include <curl/curl.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "core/ascii_case.hpp"
#include "core/trim.hpp"
#include "outbound/tree_walk.hpp"

namespace outbound {

namespace {

void Silent(void*, const char*, ...) {}
void SilentStructured(void*, xmlErrorPtr) {}

// libxml2 keeps its error handlers per thread: the defaults for new threads
// are set once, and each parsing thread sets its own.
void SilenceThisThread() {
  xmlSetGenericErrorFunc(nullptr, Silent);
  xmlSetStructuredErrorFunc(nullptr, SilentStructured);
}

struct Authority {
  std::string host;                 // lower case, without a leading "www."
  std::optional<long> port;         // as written; none: the scheme's default
  std::optional<long> defaultPort;  // none for a scheme-relative link
};

std::string Folded(std::string_view text) {
  std::string folded = core::AsciiLowered(text);
  if (folded.rfind("www.", 0) == 0) folded.erase(0, 4);
  return folded;
}

// HTML's blanks, as an attribute value may hold them around a link.
constexpr std::string_view kHtmlBlanks = " \t\n\r\f";

std::optional<std::string> Part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return std::nullopt;
  std::string copy(text);
  curl_free(text);
  return copy;
}

// The authority of an absolute http(s) or a scheme-relative URL.
std::optional<Authority> AuthorityOf(std::string_view link) {
  const bool schemeRelative = link.rfind("//", 0) == 0;
  const std::string absolute = schemeRelative ? "http:" + std::string(link) : std::string(link);
  CURLU* url = curl_url();
  if (url == nullptr) return std::nullopt;
  std::optional<Authority> authority;
  if (curl_url_set(url, CURLUPART_URL, absolute.c_str(), 0) == CURLUE_OK) {
    const std::optional<std::string> scheme = Part(url, CURLUPART_SCHEME);
    const std::optional<std::string> host = Part(url, CURLUPART_HOST);
    if (scheme && host && (*scheme == "http" || *scheme == "https")) {
      authority = Authority{Folded(*host), std::nullopt, std::nullopt};
      if (const std::optional<std::string> port = Part(url, CURLUPART_PORT)) authority->port = std::stol(*port);
      if (!schemeRelative) authority->defaultPort = *scheme == "http" ? 80 : 443;
    }
  }
  curl_url_cleanup(url);
  return authority;
}

bool SamePort(const Authority& link, const Authority& site) {
  const auto isDefault = [&](long port) {
    return link.defaultPort ? port == *link.defaultPort : port == 80 || port == 443;
  };
  if (link.port && site.port) return *link.port == *site.port;
  if (link.port) return isDefault(*link.port);
  if (site.port) return isDefault(*site.port);
  return true;
}

bool PointsTo(const xmlChar* href, const Authority& site) {
  const std::optional<Authority> link = AuthorityOf(core::Trim(reinterpret_cast<const char*>(href), kHtmlBlanks));
  return link && link->host == site.host && SamePort(*link, site);
}

bool IsAnchor(const xmlNode* node) {
  return node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, BAD_CAST "a") == 0;
}

bool AnyAnchorPointsTo(const xmlNode* root, const Authority& site) {
  const xmlNode* node = root;
  while (node != nullptr) {
    if (IsAnchor(node)) {
      xmlChar* href = xmlGetNoNsProp(node, BAD_CAST "href");
      const bool found = href != nullptr && PointsTo(href, site);
      xmlFree(href);
      if (found) return true;
    }
    node = NextInTree(node, root, true);
  }
  return false;
}

// libxml2's HTML parser takes a NUL byte where markup may start for the end
// of the page, so that no link after it counts, and reads a page that starts
// with NULs and '<' as UCS-4; a browser reads on, taking a page for UTF-16
// only by its byte order mark. Unless the page has that mark, each NUL
// becomes U+FFFD, as a browser reads it.
std::string_view WithoutNul(std::string_view html, std::string& copy) {
  if (std::memchr(html.data(), '\0', html.size()) == nullptr) return html;
  const bool utf16 = html.rfind("\xFF\xFE", 0) == 0 || html.rfind("\xFE\xFF", 0) == 0;
  if (utf16) return html;
  copy.reserve(html.size() + 16);
  for (const char c : html) {
    if (c == '\0') {
      copy += "\xEF\xBF\xBD";
    } else {
      copy += c;
    }
  }
  return copy;
}

}  // namespace

void InitHtmlParser() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlThrDefSetGenericErrorFunc(nullptr, Silent);
    xmlThrDefSetStructuredErrorFunc(nullptr, SilentStructured);
  });
}

bool LinksToHost(std::string_view html, std::string_view host) {
  InitHtmlParser();
  SilenceThisThread();
  const std::optional<Authority> site = AuthorityOf("//" + std::string(core::Trim(host, kHtmlBlanks)));
  if (!site || html.empty()) return false;
  std::string copy;
  html = WithoutNul(html, copy);
  if (html.size() > INT_MAX) return false;
  // HUGE lifts the nesting limit (256), past which the parser would drop the
  // rest of the page; it parses nesting without recursion, and so does the walk.
  constexpr int kOptions =
      HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_RECOVER | XML_PARSE_HUGE;
  htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, nullptr, kOptions);
  if (doc == nullptr) return false;
  const bool found = AnyAnchorPointsTo(xmlDocGetRootElement(doc), *site);
  xmlFreeDoc(doc);
  return found;
}

}  // namespace outbound
