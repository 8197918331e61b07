/*
 * Ties the feed scheduler into the server's life. RequireTables checks the table and prepares the
 * parsers, Wire builds the scheduler and adds the operator's routes, and Start and the stop calls
 * pass straight to it. Wire must therefore run before any of those. The public list of posts is
 * added just when the pages section is present.
 */
#include "components/kinds.hpp"

#include <memory>
#include <optional>
#include <string>

#include "dao/required_tables.hpp"
#include "feeds/scheduler.hpp"
#include "feeds/xml_setup.hpp"
#include "routes/feeds.hpp"
#include "routes/public.hpp"
#include "routes/public_posts.hpp"

namespace components {

namespace {

// The blog's address named in the fetches' User-Agent: the checker's, else the owner's card.
std::string siteUrlOf(const settings::Values& values) {
  if (values.links && !values.links->SiteUrl.empty()) return values.links->SiteUrl;
  // Empty when neither section gives an address.
  return values.pages ? values.pages->CardUrl : std::string();
}

class feedsComponent final : public Component {
 public:
  explicit feedsComponent(const settings::Values& values)
      : settings_(*values.feeds), pages_(values.pages), siteUrl_(siteUrlOf(values)) {}

  void RequireTables() override {
    dao::RequireTables("feeds");
    // Prepared at this stage, ahead of Start, so that no fetched feed meets a parser that is not
    // set up.
    feeds::InitFeedParsers();
  }

  void Wire(routes::Wiring& wiring, Services&) override {
    fetcher_ = std::make_unique<feeds::Scheduler>(settings_, siteUrl_);
    // The routes hold a plain pointer; `fetcher_` keeps ownership, so the component must outlive
    // them.
    wiring.operatorGroups.push_back(
        {routes::kAdminGroup, [fetcher = fetcher_.get()](web::RouterGroup& rg) { routes::FeedRoutes(rg, *fetcher); }});
    wiring.console.feeds = true;
    // The posts' public list is one of the blog's pages.
    if (!pages_) return;
    // `pages_` holds a value from here on, which the lambda below relies on when it reads MaxAge.
    wiring.opmlFeeds = true;
    wiring.publicGroups.push_back({routes::kPublicGroup, [this](web::RouterGroup& rg) {
                                     routes::PublicPostsRoutes(rg, settings_, pages_->MaxAge);
                                   }});
  }

  void Start(background::Runner& runner) override { fetcher_->Start(runner); }
  void BeginStop() override { fetcher_->BeginStop(); }
  void Stop() override { fetcher_->BeginStop(); }

 private:
  const settings::feedsStruct settings_;
  const std::optional<settings::publicStruct> pages_;
  const std::string siteUrl_;
  std::unique_ptr<feeds::Scheduler> fetcher_;  // stopped before the pool is closed
};

std::unique_ptr<Component> makeFeeds(const settings::Values& values) {
  // The constructor dereferences the section, so an absent one has to end here.
  if (!values.feeds) return nullptr;
  return std::make_unique<feedsComponent>(values);
}

}  // namespace

const Kind kFeeds{"feeds", "feeds", makeFeeds};

}  // namespace components
