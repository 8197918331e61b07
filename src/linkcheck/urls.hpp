#pragma once

// The addresses and answer types a link check works with.

#include <string>
#include <string_view>
#include <vector>

namespace linkcheck {

// The URLs to try for a stored link, in order: the link itself when it names
// a scheme, else it as https:// and then as http://; none when it is empty.
std::vector<std::string> CandidateUrls(std::string_view link);

// The authority of the blog's own address ("name" or "name:port", without
// user information), which a backlink must point to; empty when there is none.
std::string SiteHost(std::string_view siteUrl);

// The User-Agent of the server's fetches, the checker's by default: the
// product, naming the blog's address when there is one.
std::string UserAgent(std::string_view siteUrl, std::string_view product = "Brindlet-LinkCheck/1");

// Whether a Content-Type names an HTML page (text/html,
// application/xhtml+xml) or an image (image/...), parameters and case aside.
bool IsHtmlType(std::string_view contentType);
bool IsImageType(std::string_view contentType);

}  // namespace linkcheck
