#pragma once

#include <string_view>

#include "web/handler.hpp"

namespace middleware {

// The plain-text page every GET request receives.
extern const std::string_view kBanner;

// The banner handler: answers GET with the banner and stops the chain, unless
// a route has the GET; lets every other method pass.
web::Handler ApiView();

}  // namespace middleware
