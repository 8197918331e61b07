#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace ctl {

// The names of the bits set in `values`, in the table's order.
template <class Bit, std::size_t N>
std::vector<std::string_view> ValueNames(std::uint8_t values,
                                         const std::array<std::pair<Bit, std::string_view>, N>& table) {
  std::vector<std::string_view> names;
  for (const auto& [value, name] : table) {
    if ((values & value) != 0) names.push_back(name);
  }
  return names;
}

}  // namespace ctl
