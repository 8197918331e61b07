#pragma once

#include "web/engine.hpp"
#include "web/message.hpp"

namespace web {

// Runs one request through the engine to completion on a private loop on
// the calling thread and returns the answer it sent (for tests and tools).
Response ServeNow(Engine& engine, Request request);

}  // namespace web
