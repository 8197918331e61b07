#pragma once

#include "web/engine.hpp"

namespace avatars {
class Keeper;
}  // namespace avatars

namespace routes {

// The operator's "fetch now" of one link's avatar, behind the gate:
// avatar/fetch/ of the admin group, answered with the fetch's outcome.
void AvatarFetchRegister(web::RouterGroup& rg, avatars::Keeper& keeper);

}  // namespace routes
