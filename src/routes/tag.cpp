#include "routes/tag.hpp"

#include <memory>

#include "check/tag.hpp"
#include "message/tag.hpp"
#include "middleware/permission.hpp"
#include "server/tag.hpp"
#include "utils/context.hpp"

namespace routes {

namespace {

web::Handler adminGate() { return middleware::Permiter(std::make_shared<middleware::AdminPermit>()); }

web::HandlersChain tagListRoutes() {
  return {utils::EasyHandler<message::TagListReq>(check::TagListCheck, server::TagListLogin)};
}

web::HandlersChain tagAddRoutes() {
  return {adminGate(), utils::EasyHandler<message::TagAddReq>(check::TagAddCheck, server::TagAddLogin)};
}

web::HandlersChain tagDeleteRoutes() { return {adminGate()}; }

}  // namespace

void TagRegister(web::RouterGroup& rg) {
  rg.POST("/list", tagListRoutes());
  rg.POST("/add", tagAddRoutes());
  rg.POST("/delete", tagDeleteRoutes());
}

}  // namespace routes
