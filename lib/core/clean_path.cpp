/*
 * Splits the path into a stack of views of the caller's text, lets ".." pop the stack, and joins
 * what is left.
 */
#include "core/clean_path.hpp"

#include <vector>

namespace core {

std::string CleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> elements;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view element = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    if (element.empty() || element == ".") continue;
    if (element != "..") {
      elements.push_back(element);
    } else if (!elements.empty() && elements.back() != "..") {
      // "a/b/../c" drops "b" here and ends as "a/c".
      elements.pop_back();
    } else if (!rooted) {
      // Nothing is left to remove, so a relative "../../a" keeps both; a rooted path drops them.
      elements.push_back(element);
    }
  }
  std::string cleaned = rooted ? "/" : "";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) cleaned += '/';
    cleaned += elements[i];
  }
  return cleaned.empty() ? "." : cleaned;
}

}  // namespace core
