#pragma once

#include <cstdint>

#include "utils/context.hpp"

namespace linkcheck {
class Scheduler;
}  // namespace linkcheck

namespace server {

// Checks the link `id` now and answers with its check's record: the id of
// no link (or of one deleted while it was checked) a parameter error, a link
// that a live claim holds a busy answer, a failed read or check a system error.
core::Awaitable<utils::RespValue> CheckNowLogic(linkcheck::Scheduler& checker, std::int64_t id);

}  // namespace server
