#pragma once

// An opt-in feature, on only when the settings file has its section: what
// it checks at start, what it adds to the routes and its background work.
// main holds the list of kinds; each part of a component's life runs in the
// list's order, its stop in the reverse order.

#include <memory>
#include <string_view>

#include "background/runner.hpp"
#include "routes/groups.hpp"
#include "settings/settings.hpp"

namespace dao {
struct OutboxChannels;
}  // namespace dao

namespace components {

// What a component hands to those after it in the list.
struct Services {
  const dao::OutboxChannels* outbox = nullptr;  // the channels events go out on; none: notifications off
};

class Component {
 public:
  virtual ~Component() = default;

  // Once the database is open: ends the start (status 2) when the database
  // answers that a table it needs is missing.
  virtual void RequireTables() {}
  // Its hooks on the design's routes and its route groups on each listener;
  // what it offers those after it goes into `services`. `wiring` outlives it.
  virtual void Wire(routes::Wiring& wiring, Services& services) = 0;
  // Its background work, on the one runner: started when the listeners are
  // up; told to end at the drain and once the serving has ended (both quick,
  // from any thread). The runner waits for the work to end.
  virtual void Start(background::Runner& runner) { (void)runner; }
  virtual void BeginStop() {}
  virtual void Stop() {}
};

// A kind of component: its name, its settings section, and how it is made
// (none when the section is off).
struct Kind {
  std::string_view name;
  std::string_view section;
  std::unique_ptr<Component> (*make)(const settings::Values& values);
};

}  // namespace components
