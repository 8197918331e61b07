#include "web/path.hpp"

#include <fmt/format.h>

#include "core/clean_path.hpp"

namespace web {

std::string JoinPaths(std::string_view base, std::string_view relative) {
  if (relative.empty()) return std::string(base);
  std::string joined;
  if (base.empty()) {
    joined = relative;
  } else {
    joined.reserve(base.size() + relative.size() + 1);
    joined += base;
    joined += '/';
    joined += relative;
  }
  std::string out = core::CleanPath(joined);
  // "/api" and "/users/" join to "/api//users/", are cleaned to "/api/users" and get the slash
  // back.
  if (relative.back() == '/' && out.back() != '/') out += '/';
  return out;
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool PercentDecode(std::string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    // Two digits have to follow: in "a%4" the sign is at 1, and 1 + 2 reaches the size 3, so
    // decoding fails.
    if (i + 2 >= in.size()) return false;
    const int high = HexValue(in[i + 1]);
    const int low = HexValue(in[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

namespace {

// "http://host/path" (absolute form) keeps only its path.
std::string_view StripAuthority(std::string_view target) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (target.substr(0, scheme.size()) == scheme) {
      const std::size_t slash = target.find('/', scheme.size());
      if (slash == std::string_view::npos) {
        const std::size_t query = target.find('?', scheme.size());
        return query == std::string_view::npos ? std::string_view("/") : target.substr(query);
      }
      return target.substr(slash);
    }
  }
  return target;
}

}  // namespace

bool SplitTarget(std::string_view target, std::string& path, std::string& rawQuery) {
  target = StripAuthority(target);
  std::string_view rawPath = target;
  rawQuery.clear();
  // Split before decoding, so an escaped question mark stays in the path: "/a%3Fb?x=1" gives
  // "/a?b" and "x=1".
  if (const std::size_t q = target.find('?'); q != std::string_view::npos) {
    rawPath = target.substr(0, q);
    rawQuery = target.substr(q + 1);
  }
  // An absolute target with a query but no path arrives here as "?x=1"; its path is the root.
  if (rawPath.empty() && target.substr(0, 1) == "?") rawPath = "/";
  return PercentDecode(rawPath, path);
}

namespace {

void AppendSafe(std::string& out, std::string_view text) {
  for (const char ch : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x21 || byte == 0x7f) {
      out += fmt::format("%{:02X}", byte);
    } else {
      out += ch;
    }
  }
}

// A forwarded prefix that could turn the Location into another host or a
// non-path URL: a backslash (read as "/" by browsers), a control character, or
// a scheme (a ':' before any '/').
bool IsUnsafePrefix(std::string_view prefix) {
  for (const char ch : prefix) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '\\' || byte < 0x20 || byte == 0x7f) return true;
  }
  // A missing character gives npos, the largest value: "x:y" is unsafe (1 < npos), "/a:b" is not
  // (2 > 0).
  return prefix.find(':') < prefix.find('/');
}

}  // namespace

std::string RedirectLocation(std::string_view path, std::string_view forwardedPrefix, std::string_view rawQuery) {
  std::string target(path);
  if (const std::string prefix = core::CleanPath(forwardedPrefix); prefix != "." && !IsUnsafePrefix(prefix)) {
    target = prefix + "/" + target;
  }
  // Flips the trailing slash: "/users/" becomes "/users", and "/users" becomes "/users/". The size
  // check keeps a lone "/" from being emptied.
  if (target.size() > 1 && target.back() == '/') {
    target.pop_back();
  } else {
    target += '/';
  }
  // Clean, keeping the trailing slash the new path ends with.
  std::string cleaned = core::CleanPath(target);
  if (target.back() == '/' && cleaned.back() != '/') cleaned += '/';

  std::string location;
  AppendSafe(location, cleaned);
  if (!rawQuery.empty()) {
    location += '?';
    AppendSafe(location, rawQuery);
  }
  return location;
}

}  // namespace web
