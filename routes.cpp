#include "routes.hpp"

#include "middleware/apiview.hpp"
#include "routes/admin.hpp"
#include "routes/article.hpp"
#include "routes/friendship.hpp"
#include "routes/tag.hpp"
#include "routes/talking.hpp"
#include "utils/handler.hpp"

void Register(web::Engine& c) {
  c.Use({middleware::ApiView()});
  utils::HandlerRoute(c, "api/article", routes::ArticleRegister);
  utils::HandlerRoute(c, "api/tag", routes::TagRegister);
  utils::HandlerRoute(c, "api/talking", routes::TalkingRegister);
  utils::HandlerRoute(c, "api/admin", routes::AdminRegister);
  utils::HandlerRoute(c, "api/friendship", routes::FriendShipRoutes);
}
