#pragma once

#include <string_view>

namespace routes {

// docs/openapi.yaml, built into the binary (the source defining it is
// generated at build time).
extern const std::string_view kApiDescription;

}  // namespace routes
