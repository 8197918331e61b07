/*
 * Looks up one query parameter by scanning the raw string pair by pair; the first pair whose
 * undecoded name matches decides the result.
 */
#include "web/query.hpp"

#include <algorithm>

#include "web/path.hpp"

namespace web {

QueryParam FindQueryParam(std::string_view rawQuery, std::string_view name) {
  QueryParam param;
  while (!param.present && !rawQuery.empty()) {
    const std::size_t amp = rawQuery.find('&');
    const std::string_view pair = rawQuery.substr(0, amp);
    rawQuery = amp == std::string_view::npos ? std::string_view{} : rawQuery.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) != name) continue;
    param.present = true;
    std::string raw(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
    // Done before decoding, so that a "+" that comes out of "%2B" is not turned into a space.
    std::replace(raw.begin(), raw.end(), '+', ' ');
    param.valid = PercentDecode(raw, param.value);
  }
  return param;
}

}  // namespace web
