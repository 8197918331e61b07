#pragma once

// The administrator's credential of every gate the route tests build: none,
// fixed on first use (it is fixed once per process).

#include <optional>

#include "middleware/permission.hpp"

namespace app_test {

inline void FixNoAdminCredential() {
  static const bool fixed = (middleware::FixAdminCredential(std::nullopt), true);
  (void)fixed;
}

}  // namespace app_test
