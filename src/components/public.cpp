#include "components/kinds.hpp"

#include "dao/required_tables.hpp"
#include "routes/link_groups.hpp"
#include "routes/public.hpp"

namespace components {

namespace {

class publicComponent final : public Component {
 public:
  explicit publicComponent(const settings::Values& values) : settings_(*values.pages) {}

  void RequireTables() override { dao::RequireTables("public"); }

  void Wire(routes::Wiring& wiring, Services&) override {
    // Filled once every component is wired: a later one may know the links'
    // feeds and keep their avatars.
    wiring.publicGroups.push_back({routes::kPublicGroup, [this, &wiring](web::RouterGroup& rg) {
                                     routes::PublicRoutes(rg, settings_, wiring.opmlFeeds, wiring.keptAvatarSize);
                                   }});
    // Groups exist only with the pages that show them.
    wiring.exportGroups = true;
    wiring.operatorGroups.push_back({routes::kAdminGroup, routes::LinkGroupRoutes});
    wiring.console.groups = true;
  }

 private:
  const settings::publicStruct settings_;
};

std::unique_ptr<Component> makePublic(const settings::Values& values) {
  if (!values.pages) return nullptr;
  return std::make_unique<publicComponent>(values);
}

}  // namespace

const Kind kPublic{"public", "public", makePublic};

}  // namespace components
