#pragma once

// The form in which two applications' site links are compared.

#include <string>
#include <string_view>
#include <vector>

namespace server {

// Scheme and host in lower case, the scheme's default port (http 80,
// https 443) and one final "/" dropped; a link without "scheme://" is read as
// if "http://" stood before it. The path, query and fragment keep their case.
std::string NormaliseSiteLink(std::string_view link);

// The spellings, letter case of scheme and host aside, of every link whose
// normal form is `normalised` (itself a normal form): with and without the
// default port, with and without a final "/", and without the scheme for
// http. At most 8.
std::vector<std::string> SiteLinkSpellings(std::string_view normalised);

}  // namespace server
