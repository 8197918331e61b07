#pragma once

#include <functional>
#include <string_view>

#include "web/engine.hpp"

namespace utils {

// A group's registration function: fills the group it is given.
using ChildRoute = std::function<void(web::RouterGroup& rg)>;

// Opens the group `path` under `route`, attaches `middles` to it and lets
// `childRoute` register the group's routes.
void HandlerRoute(web::Route& route, std::string_view path, ChildRoute childRoute,
                  const web::HandlersChain& middles = {});

}  // namespace utils
