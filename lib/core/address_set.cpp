/*
 * Parses a list into ranges of a masked base and a prefix length, then finds an address by masking
 * it to each range's prefix.
 */
#include "core/address_set.hpp"

#include <charconv>
#include <optional>

#include "core/trim.hpp"

namespace core {

namespace {

// What a list of addresses may hold around an entry.
constexpr std::string_view kBlanks = " \t";

// The prefix length after the "/", at most `max`.
bool ParsePrefix(std::string_view text, unsigned max, unsigned& out) {
  // Five digits cannot overflow the value, so the result of from_chars needs no check.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  unsigned value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value > max) return false;
  out = value;
  return true;
}

}  // namespace

bool AddressSet::Parse(std::string_view list, AddressSet& out, std::string* bad) {
  AddressSet parsed;
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view entry = Trim(list.substr(0, comma), kBlanks);
    if (!entry.empty()) {
      const std::size_t slash = entry.find('/');
      const std::optional<IpAddress> base = ParsePlainAddress(entry.substr(0, slash));
      const unsigned maxPrefix = base && base->is_v4() ? 32 : 128;
      unsigned prefix = maxPrefix;
      if (!base || (slash != std::string_view::npos && !ParsePrefix(entry.substr(slash + 1), maxPrefix, prefix))) {
        if (bad != nullptr) *bad = std::string(entry);
        return false;
      }
      parsed.ranges_.push_back(Range{Masked(*base, prefix), prefix});
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  // The caller's set is replaced only once every entry has parsed; a malformed one leaves it as it
  // was.
  out = std::move(parsed);
  return true;
}

bool AddressSet::Contains(const IpAddress& address) const {
  const IpAddress plain = Unmapped(address);
  for (const Range& range : ranges_) {
    // Families are matched before masking, because an IPv4 prefix and an IPv6 prefix count bits of
    // different lengths.
    if (range.base.is_v4() != plain.is_v4()) continue;
    if (Masked(plain, range.prefix) == range.base) return true;
  }
  return false;
}

}  // namespace core
