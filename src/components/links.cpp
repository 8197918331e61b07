/*
 * Runs the link checker as a component when its section is set. Wire builds the one scheduler,
 * which the on-demand route and the background work then share, so Wire must come before Start and
 * the stops, which use the pointer untested.
 */
#include "components/kinds.hpp"

#include <memory>

#include "dao/link_checks.hpp"
#include "dao/link_checks_table.hpp"
#include "linkcheck/scheduler.hpp"
#include "outbound/html_links.hpp"
#include "routes/admin_manage.hpp"
#include "routes/link_check.hpp"

namespace components {

namespace {

class linksComponent final : public Component {
 public:
  explicit linksComponent(const settings::Values& values) : settings_(*values.links) {}

  void RequireTables() override {
    dao::RequireLinkChecksTable();
    outbound::InitHtmlParser();
  }

  void Wire(routes::Wiring& wiring, Services& services) override {
    // Built before the routes that check on demand; its work starts with the serving.
    checker_ = std::make_unique<linkcheck::Scheduler>(settings_, services.outbox);
    wiring.exportChecks = true;
    wiring.console.linkChecks = true;
    wiring.console.backlinks = checker_->JudgesBacklinks();
    // Runs in the transaction of the status change, so the mark is cleared only if the new status
    // is committed.
    wiring.links.inTransaction.statusChange.push_back(
        [](sql::Tx& tx, const dao::LinkWrite& write) { return dao::ClearCheckerMark(tx, write.linkId); });
    // The checker's views exist only with the checker on.
    wiring.operatorGroups.push_back({routes::kAdminGroup, routes::LinkHealthRegister});
    // The route captures a bare pointer; the component must outlive the router's use of it.
    wiring.operatorGroups.push_back({routes::kAdminGroup, [checker = checker_.get()](web::RouterGroup& rg) {
                                       routes::LinkCheckRegister(rg, *checker);
                                     }});
  }

  void Start(background::Runner& runner) override { checker_->Start(runner); }
  void BeginStop() override { checker_->BeginStop(); }
  // Makes the same call as BeginStop, so the scheduler has to accept it twice when both steps run.
  void Stop() override { checker_->BeginStop(); }

 private:
  const settings::linksStruct settings_;
  std::unique_ptr<linkcheck::Scheduler> checker_;  // stopped before the pool is closed
};

std::unique_ptr<Component> makeLinks(const settings::Values& values) {
  if (!values.links) return nullptr;
  return std::make_unique<linksComponent>(values);
}

}  // namespace

const Kind kLinks{"links", "links", makeLinks};

}  // namespace components
