#include "components/kinds.hpp"

#include "dao/required_tables.hpp"

namespace components {

namespace {

class feedsComponent final : public Component {
 public:
  explicit feedsComponent(const settings::Values& values) : settings_(*values.feeds) {}

  void RequireTables() override { dao::RequireTables("feeds"); }

  void Wire(routes::Wiring&, Services&) override {}

 private:
  const settings::feedsStruct settings_;
};

std::unique_ptr<Component> makeFeeds(const settings::Values& values) {
  if (!values.feeds) return nullptr;
  return std::make_unique<feedsComponent>(values);
}

}  // namespace

const Kind kFeeds{"feeds", "feeds", makeFeeds};

}  // namespace components
