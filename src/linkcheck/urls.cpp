/*
 * Stateless string helpers that decide which URLs a link check tries, which host a site address
 * names and how a Content-Type is classed.
 */
#include "linkcheck/urls.hpp"

#include "core/ascii_case.hpp"
#include "core/trim.hpp"
#include "core/url_scheme.hpp"

namespace linkcheck {

namespace {

// The media type of a Content-Type value in lower case, without parameters
// and surrounding blanks.
std::string mediaType(std::string_view contentType) {
  // Without a semicolon, find returns npos and substr keeps the whole value. "Text/HTML;
  // charset=utf-8" becomes "text/html".
  return core::AsciiLowered(core::Trim(contentType.substr(0, contentType.find(';')), " \t"));
}

}  // namespace

std::vector<std::string> CandidateUrls(std::string_view link) {
  if (link.empty()) return {};
  if (core::StartsWithScheme(link)) return {std::string(link)};
  return {"https://" + std::string(link), "http://" + std::string(link)};
}

std::string SiteHost(std::string_view siteUrl) {
  const std::size_t start = siteUrl.find("://");
  if (start == std::string_view::npos) return {};
  std::string_view authority = siteUrl.substr(start + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  return std::string(authority);
}

std::string UserAgent(std::string_view siteUrl, std::string_view product) {
  std::string agent(product);
  if (!siteUrl.empty()) agent += " (+" + std::string(siteUrl) + ")";
  return agent;
}

bool IsHtmlType(std::string_view contentType) {
  const std::string type = mediaType(contentType);
  return type == "text/html" || type == "application/xhtml+xml";
}

bool IsImageType(std::string_view contentType) { return mediaType(contentType).starts_with("image/"); }

}  // namespace linkcheck
