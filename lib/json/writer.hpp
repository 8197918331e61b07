#pragma once

#include <string>

namespace json {

// Appends `value` to `out` as one compact JSON value. T is std::int64_t,
// std::string, core::Instant, a described record (core/fields.hpp) or a
// std::vector of one. (Declaration only until the writer lands.)
template <class T>
void Write(std::string& out, const T& value);

}  // namespace json
