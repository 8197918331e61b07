/*
 * Opens a route group and attaches its middlewares one by one, in order, before childRoute
 * registers routes in it.
 */
#include "utils/handler.hpp"

#include "logging/logging.hpp"

namespace utils {

void HandlerRoute(web::Route& route, std::string_view path, ChildRoute childRoute, const web::HandlersChain& middles) {
  logging::Stdout("HandlerRoute\n");
  web::RouterGroup& group = route.Group(path);
  for (const web::Handler& middle : middles) group.Use({middle});
  childRoute(group);
}

}  // namespace utils
