/*
 * Leaves the group it is given unchanged, without any handler.
 */
#include "routes/article.hpp"

namespace routes {

void ArticleRegister(web::RouterGroup&) {}

}  // namespace routes
