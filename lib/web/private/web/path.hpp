#pragma once

#include <string>
#include <string_view>

namespace web {

// A group's or route's absolute path: base and relative joined with "/" and
// cleaned, keeping the relative path's trailing "/". An empty relative path
// gives the base unchanged.
std::string JoinPaths(std::string_view base, std::string_view relative);

// Decodes every %XX escape of `in` into `out`; false when one is malformed.
bool PercentDecode(std::string_view in, std::string& out);

// Splits a request target into its path and raw query (without "?"), and
// percent-decodes the path into `path`. False when the path holds an invalid
// escape.
bool SplitTarget(std::string_view target, std::string& path, std::string& rawQuery);

// The Location of the trailing-slash redirect for `path` (decoded request
// path), optionally under an X-Forwarded-Prefix, with the raw query kept.
// Bytes below 0x21 and 0x7f are percent-encoded so that the header value
// never carries control characters.
std::string RedirectLocation(std::string_view path, std::string_view forwardedPrefix, std::string_view rawQuery);

}  // namespace web
