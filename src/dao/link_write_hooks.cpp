/*
 * Awaits each hook before starting the next, since they share one transaction; an empty list
 * succeeds.
 */
#include "dao/link_write_hooks.hpp"

namespace dao {

core::Awaitable<core::Error> RunLinkTxHooks(const std::vector<LinkTxHook>& hooks, sql::Tx& tx, const LinkWrite& write) {
  for (const LinkTxHook& hook : hooks) {
    if (core::Error err = co_await hook(tx, write)) co_return err;
  }
  co_return core::Error{};
}

}  // namespace dao
