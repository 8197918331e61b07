/*
 * Reads parameters out of the raw query and gathers bad values in one flag, so a caller can read
 * several and check Bad() once before using them.
 */
#include "routes/public_query.hpp"

#include <charconv>

#include "web/query.hpp"

namespace routes {

PublicQuery::PublicQuery(const web::Context& ctx) : raw_(ctx.RawQuery()) {}

std::optional<std::string> PublicQuery::Text(std::string_view name) {
  web::QueryParam param = web::FindQueryParam(raw_, name);
  if (!param.present) return std::nullopt;
  bad_ |= !param.valid;
  return std::move(param.value);
}

std::int64_t PublicQuery::Integer(std::string_view name, std::int64_t least, std::int64_t most, std::int64_t absent) {
  const web::QueryParam param = web::FindQueryParam(raw_, name);
  if (!param.present) return absent;
  std::int64_t n = 0;
  const char* end = param.value.data() + param.value.size();
  const auto [stop, error] = std::from_chars(param.value.data(), end, n);
  // The whole value must be a number in range: "20x" stops early, and "" and "+5" do not parse.
  // The number returned for a bad value must not be used.
  if (param.value.empty() || error != std::errc() || stop != end || n < least || n > most) bad_ = true;
  return n;
}

}  // namespace routes
