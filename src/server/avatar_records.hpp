#pragma once

#include <cstdint>

#include "utils/context.hpp"

namespace server {

// Every link's avatar: the address last fetched, when and how that fetch
// ended, and whether an image of `keptSize` is kept.
core::Awaitable<utils::RespValue> AdminAvatarsLogic(std::int64_t keptSize);

}  // namespace server
