#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "web/coro.hpp"

namespace web {

class Context;

// One step of a request's chain: either an async step, a coroutine that may
// wait (and may pass control on with `co_await c.Next()`), or a plain step
// that runs to its end at once and must not call Next (it may abort, write
// the answer, set headers). It carries a name for the debug route lines.
class Handler {
 public:
  using AsyncStep = std::function<Awaitable<void>(Context&)>;
  using PlainStep = std::function<void(Context&)>;

  Handler() = default;

  template <class F>
    requires std::invocable<F&, Context&> && (!std::same_as<std::remove_cvref_t<F>, Handler>)
  Handler(F fn, std::string name = "handler") : name_(std::move(name)) {
    if constexpr (std::same_as<std::invoke_result_t<F&, Context&>, Awaitable<void>>) {
      async_ = std::move(fn);
    } else {
      plain_ = std::move(fn);
    }
  }

  bool IsAsync() const { return static_cast<bool>(async_); }
  Awaitable<void> RunAsync(Context& c) const { return async_(c); }
  void RunPlain(Context& c) const { plain_(c); }

  const std::string& Name() const { return name_; }

 private:
  AsyncStep async_;
  PlainStep plain_;
  std::string name_;
};

using HandlersChain = std::vector<Handler>;

// The longest chain a route may have; registering a longer one is a start-up error.
inline constexpr std::size_t kMaxHandlers = 62;

}  // namespace web
