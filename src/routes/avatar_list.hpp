#pragma once

#include <cstdint>

#include "web/engine.hpp"

namespace routes {

// The operator's list of every link's avatar, behind the gate: avatars/ of
// the admin group; `kept` tells of the images of `keptSize`.
void AvatarListRegister(web::RouterGroup& rg, std::int64_t keptSize);

}  // namespace routes
