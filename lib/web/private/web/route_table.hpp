#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "web/handler.hpp"

namespace web {

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The routes of one method: exact full paths to chains. Lookups take a
// string_view and allocate nothing. Filled before serving, read-only after.
class RouteTable {
 public:
  // False when the path is already taken.
  bool Add(std::string path, HandlersChain chain);

  // The chain for `path`, or nullptr.
  const HandlersChain* Find(std::string_view path) const;

  // True when `path` differs from a route only by a trailing "/".
  bool HasTrailingSlashVariant(std::string_view path) const;

 private:
  std::unordered_map<std::string, HandlersChain, StringHash, std::equal_to<>> routes_;
  // Every route's path with a "/" added, and without its trailing "/".
  std::unordered_set<std::string, StringHash, std::equal_to<>> variants_;
};

// One table per method that has routes.
class MethodTables {
 public:
  RouteTable& ForMethod(std::string_view method);
  const RouteTable* Find(std::string_view method) const;

 private:
  std::vector<std::pair<std::string, RouteTable>> tables_;
};

}  // namespace web
