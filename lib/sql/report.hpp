#pragma once

#include <source_location>
#include <string_view>

#include "core/error.hpp"

namespace sql {

// One line on standard output for a failed statement:
// "[SQL] 2020/07/15 21:03:07 src/dao/tag.cpp:42 Error 1146 (42S02): ..."
void Report(const std::source_location& where, const core::Error& error);

// The caller's file relative to the project root, when it lies under it.
std::string_view RelativeSource(std::string_view file);

}  // namespace sql
