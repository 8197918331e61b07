/*
 * Leaves the group it is given as it was, without handlers.
 */
#include "routes/talking.hpp"

namespace routes {

void TalkingRegister(web::RouterGroup&) {}

}  // namespace routes
