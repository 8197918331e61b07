#pragma once

#include <type_traits>

#include "core/fields.hpp"

namespace json::detail {

// True for a core::Inline entry of a record's field table.
template <class Entry>
struct IsInlineEntry : std::false_type {};
template <class R, class T>
struct IsInlineEntry<core::Inline<R, T>> : std::true_type {};

}  // namespace json::detail
