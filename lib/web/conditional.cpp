#include "web/conditional.hpp"

namespace web {

namespace {

bool isListBlank(char c) { return c == ' ' || c == '\t' || c == ','; }

}  // namespace

bool IfNoneMatchHits(std::string_view ifNoneMatch, std::string_view etag) {
  std::string_view rest = ifNoneMatch;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
  if (rest == "*") return true;
  for (;;) {
    while (!rest.empty() && isListBlank(rest.front())) rest.remove_prefix(1);
    if (rest.empty()) return false;
    if (rest.starts_with("W/")) rest.remove_prefix(2);
    if (rest.empty() || rest.front() != '"') return false;
    const std::size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return false;
    if (rest.substr(0, close + 1) == etag) return true;
    rest.remove_prefix(close + 1);
  }
}

}  // namespace web
