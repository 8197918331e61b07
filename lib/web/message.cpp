/*
 * Looks up header values; in a HeaderList the first match wins, and none gives an empty view.
 */
#include "web/message.hpp"

namespace web {

std::string_view FindHeader(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (EqualFold(key, name)) return value;
  }
  return {};
}

std::string_view FindHeader(const Headers& headers, std::string_view name) { return headers.Find(name); }

}  // namespace web
