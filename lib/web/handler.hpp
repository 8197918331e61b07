#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace web {

class Context;

// One step of a request's chain. It carries a name for the debug route lines.
class Handler {
 public:
  Handler() = default;

  template <class F>
    requires std::invocable<F&, Context&> && (!std::same_as<std::remove_cvref_t<F>, Handler>)
  Handler(F fn, std::string name = "handler") : fn_(std::move(fn)), name_(std::move(name)) {}

  void operator()(Context& c) const { fn_(c); }
  const std::string& Name() const { return name_; }

 private:
  std::function<void(Context&)> fn_;
  std::string name_;
};

using HandlersChain = std::vector<Handler>;

// The longest chain a route may have; registering a longer one is a start-up error.
inline constexpr std::size_t kMaxHandlers = 62;

}  // namespace web
