#pragma once

// What the opt-in features add to the design's friendship routes, filled by
// each feature at start in the features' order. The routes call these and
// never a feature by name.

#include <functional>
#include <vector>

#include "dao/link_write_hooks.hpp"
#include "message/friendship.hpp"
#include "utils/context.hpp"

namespace server {

// Stores the application that the check let through; the answer.
using StoreApplication = std::function<core::Awaitable<utils::RespValue>()>;

// A step around storing an application: refuses it with an answer of its
// own, or answers with what `store` answers.
using ApplicationStep = std::function<core::Awaitable<utils::RespValue>(
    web::Context&, const message::FriendApplicationReq&, const StoreApplication& store)>;

struct LinkHooks {
  std::vector<ApplicationStep> aroundApplication;  // the first is the outermost
  bool applicationTakesEmail = false;              // the application reads the applicant's address
  dao::LinkTxHooks inTransaction;                  // statements in the store's own transactions
};

}  // namespace server
