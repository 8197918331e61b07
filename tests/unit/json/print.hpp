#pragma once

// Lets GoogleTest show the test records as their JSON text.

#include <ostream>

#include "json_shapes.hpp"

namespace shapes {

template <core::Described R>
void PrintTo(const R& record, std::ostream* out) {
  *out << json::Encode(record);
}

}  // namespace shapes
