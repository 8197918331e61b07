/*
 * Ties the avatar keeper into the server's life. RequireTables checks the table and loads the
 * image module, Wire builds the keeper and adds its routes, Start begins the background work and
 * both stop calls end it. The order matters: Wire needs the loaded module, and Start and the stops
 * need the keeper that Wire makes.
 */
#include "components/kinds.hpp"

#include <memory>
#include <string>

#include "avatars/keeper.hpp"
#include "dao/ini_tool.hpp"
#include "dao/required_tables.hpp"
#include "image/loader.hpp"
#include "routes/avatar.hpp"
#include "routes/avatar_fetch.hpp"
#include "routes/avatar_list.hpp"
#include "routes/public.hpp"

namespace components {

namespace {

class avatarsComponent final : public Component {
 public:
  // Reads `values.avatars` without a test, which makeAvatars has done. Without the pages section,
  // the route takes the default MaxAge.
  explicit avatarsComponent(const settings::Values& values)
      : settings_(*values.avatars),
        route_{settings::AvatarSizes(settings_.Sizes),
               values.pages ? values.pages->MaxAge : settings::publicStruct{}.MaxAge},
        publicPages_(values.pages.has_value()) {}

  void RequireTables() override {
    dao::RequireTables("avatars");
    std::string problem;
    images_ = image::LoadImages(problem);
    // This has to end the start, because Wire dereferences `images_` without a test.
    if (images_ == nullptr) dao::ini::Fail("[avatars]: " + problem);
  }

  void Wire(routes::Wiring& wiring, Services&) override {
    keeper_ = std::make_unique<avatars::Keeper>(settings_, *images_);
    // The console shows the kept avatars from its own origin.
    wiring.operatorGroups.push_back(
        {routes::kPublicGroup, [this](web::RouterGroup& rg) { routes::AvatarRoute(rg, route_); }});
    // The group holds a plain pointer to the keeper and a copy of the last size; the component
    // keeps ownership, so it must outlive the routes.
    wiring.operatorGroups.push_back(
        {routes::kAdminGroup, [keeper = keeper_.get(), keptSize = route_.sizes.back()](web::RouterGroup& rg) {
           routes::AvatarFetchRegister(rg, *keeper);
           routes::AvatarListRegister(rg, keptSize);
         }});
    wiring.console.avatars = true;
    wiring.keptAvatarSize = route_.sizes.back();
    // Without the pages section the images stay on the operator's groups alone.
    if (publicPages_) {
      wiring.publicGroups.push_back(
          {routes::kPublicGroup, [this](web::RouterGroup& rg) { routes::AvatarRoute(rg, route_); }});
    }
  }

  void Start(background::Runner& runner) override { keeper_->Start(runner); }
  void BeginStop() override { keeper_->BeginStop(); }
  // Repeats BeginStop, so a second call on the keeper has to be harmless.
  void Stop() override { keeper_->BeginStop(); }

 private:
  const settings::avatarsStruct settings_;
  const routes::AvatarRouteSettings route_;
  const bool publicPages_;
  const image::ImageApi* images_ = nullptr;
  std::unique_ptr<avatars::Keeper> keeper_;
};

std::unique_ptr<Component> makeAvatars(const settings::Values& values) {
  if (!values.avatars) return nullptr;
  return std::make_unique<avatarsComponent>(values);
}

}  // namespace

const Kind kAvatars{"avatars", "avatars", makeAvatars};

}  // namespace components
