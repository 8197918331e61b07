#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/ip_address.hpp"

namespace core {

// A set of addresses and CIDR ranges ("10.0.0.0/8", "::1", "fd00::/8").
class AddressSet {
 public:
  // Comma-separated entries, blanks around them ignored, empty entries
  // skipped. On a malformed entry returns false and names it in `bad`.
  static bool Parse(std::string_view list, AddressSet& out, std::string* bad = nullptr);

  bool Contains(const IpAddress& address) const;
  bool Empty() const { return ranges_.empty(); }

 private:
  struct Range {
    IpAddress base;  // masked to its prefix
    unsigned prefix = 0;
  };
  std::vector<Range> ranges_;
};

}  // namespace core
