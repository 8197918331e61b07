/*
 * Writes an event to the outbox in the same transaction as the link application or status change
 * it reports, so that both are kept or lost together. Wire hangs these writers on the link hooks
 * and shares the channels with components wired later; the sender is built only at Start.
 */
#include "components/kinds.hpp"

#include <optional>

#include "dao/required_tables.hpp"
#include "dao/outbox.hpp"
#include "notify/sender.hpp"
#include "routes/notifications.hpp"

namespace components {

namespace {

class notifyComponent final : public Component {
 public:
  explicit notifyComponent(const settings::Values& values)
      : settings_(*values.notify), mailTexts_(values.mailTexts), channels_(settings::ChannelsOf(settings_)) {}

  void RequireTables() override { dao::RequireTables("notify"); }

  void Wire(routes::Wiring& wiring, Services& services) override {
    // Points at a member, so whoever keeps this pointer depends on the component staying alive.
    services.outbox = &channels_;
    server::LinkHooks& links = wiring.links;
    links.applicationTakesEmail = channels_.applicantMail;
    links.inTransaction.application.push_back(
        [this](sql::Tx& tx, const dao::LinkWrite& write) { return writeApplication(tx, write); });
    links.inTransaction.statusChange.push_back(
        [this](sql::Tx& tx, const dao::LinkWrite& write) { return writeStatusChange(tx, write); });
    // The outbox's view exists only with notifications on.
    wiring.operatorGroups.push_back(
        {routes::kAdminGroup, [this](web::RouterGroup& rg) { routes::NotificationRoutes(rg, channels_); }});
    wiring.console.notifications = true;
  }

  void Start(background::Runner& runner) override {
    // The mail texts are moved into the sender, so a second Start would find them emptied.
    sender_.emplace(settings_, std::move(mailTexts_));
    sender_->Start(runner);
  }
  void Stop() override {
    // Without a Start there is no sender, and stopping then does nothing.
    if (sender_) sender_->Stop();
  }

 private:
  // The applicant's address (when the application carries one) and the event.
  core::Awaitable<core::Error> writeApplication(sql::Tx& tx, const dao::LinkWrite& write) const {
    // The contact goes first; if writing it fails, the error is returned to the hook's caller and
    // no event is written.
    if (!write.email.empty()) {
      if (core::Error err = co_await dao::WriteApplicantContact(tx, write.linkId, std::string(write.email))) {
        co_return err;
      }
    }
    co_return co_await dao::WriteEvent(tx, channels_, dao::kApplicationReceived, write.linkId);
  }

  // The event of a status that the approval changed.
  core::Awaitable<core::Error> writeStatusChange(sql::Tx& tx, const dao::LinkWrite& write) const {
    const std::optional<std::string_view> event = dao::StatusEvent(write.status);
    // A status set again to the value it had, or one that has no event, counts as success and
    // writes nothing.
    if (!write.changed || !event) co_return core::Error{};
    co_return co_await dao::WriteEvent(tx, channels_, *event, write.linkId);
  }

  // Declared before channels_, whose initializer reads it: members are built in declaration order.
  const settings::notifyStruct settings_;
  settings::MailTexts mailTexts_;
  const dao::OutboxChannels channels_;
  std::optional<notify::Sender> sender_;
};

std::unique_ptr<Component> makeNotify(const settings::Values& values) {
  if (!values.notify) return nullptr;
  return std::make_unique<notifyComponent>(values);
}

}  // namespace

const Kind kNotify{"notify", "notify", makeNotify};

}  // namespace components
