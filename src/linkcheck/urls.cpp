/*
 * Turns stored link text into URLs to fetch, takes the host out of an address, and sorts
 * Content-Type values into HTML and images. The functions are pure string work and share no state;
 * malformed input gives an empty or false result rather than an error.
 */
#include "linkcheck/urls.hpp"

#include <algorithm>
#include <cctype>

#include "core/ascii_case.hpp"

namespace linkcheck {

namespace {

// True when the text starts with "scheme://" (a letter, then letters, digits,
// "+", "-" or ".").
bool hasScheme(std::string_view link) {
  const std::size_t colon = link.find("://");
  if (colon == std::string_view::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(link.front()))) return false;
  return std::all_of(link.begin(), link.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

// The media type of a Content-Type value in lower case, without parameters
// and surrounding blanks.
std::string mediaType(std::string_view contentType) {
  // Without a semicolon find returns npos, and substr then keeps the whole value.
  std::string_view type = contentType.substr(0, contentType.find(';'));
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  return core::AsciiLowered(type);
}

}  // namespace

std::vector<std::string> CandidateUrls(std::string_view link) {
  if (link.empty()) return {};
  if (hasScheme(link)) return {std::string(link)};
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

std::string UserAgent(std::string_view siteUrl) {
  std::string agent = "Brindlet-LinkCheck/1";
  if (!siteUrl.empty()) agent += " (+" + std::string(siteUrl) + ")";
  return agent;
}

bool IsHtmlType(std::string_view contentType) {
  const std::string type = mediaType(contentType);
  return type == "text/html" || type == "application/xhtml+xml";
}

bool IsImageType(std::string_view contentType) { return mediaType(contentType).starts_with("image/"); }

}  // namespace linkcheck
