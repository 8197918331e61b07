#pragma once

#include <source_location>
#include <string_view>

#include "core/error.hpp"

namespace sql {

// One line for a failed statement, on standard output by default:
// "[SQL] 2020/07/15 21:03:07 src/dao/tag.cpp:42 Error 1146 (42S02): ..."
void Report(const std::source_location& where, const core::Error& error);

// Where Report writes: standard output unless set (once, before any
// statement runs), e.g. to 2 for a tool whose standard output is its result.
void SetReportDescriptor(int fd);

// Called by Report for every failed statement, with the caller's position
// (its function names the store). Set once before serving; none by default.
using FailureHook = void (*)(const std::source_location& where);
void SetFailureHook(FailureHook hook);

// The caller's file relative to the project root, when it lies under it.
std::string_view RelativeSource(std::string_view file);

}  // namespace sql
