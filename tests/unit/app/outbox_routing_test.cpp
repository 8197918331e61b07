/*
 * Checks how events become deliveries: which channels an event goes to, which link statuses raise
 * an event, which channels the settings turn on, and what a delivery's id looks like. The switches
 * derived from the settings are the same type that routing takes, so the two tests together cover
 * the way from settings to route.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "settings/notify_section.hpp"
#include "dao/outbox.hpp"

namespace {

using Route = std::vector<std::string_view>;

struct routeCase {
  const char* name;
  dao::OutboxChannels channels;
  std::string_view event;
  Route route;
};

class OutboxRouting : public testing::TestWithParam<routeCase> {};

TEST_P(OutboxRouting, SendsEachEventToItsChannels) {
  // Vectors compare in order, so the webhook must come before the mail channel.
  EXPECT_EQ(dao::RouteEvent(GetParam().channels, GetParam().event), GetParam().route);
}

// The three switches stand for webhook, owner mail and applicant mail, in that order.
constexpr dao::OutboxChannels kAll{true, true, true};
constexpr dao::OutboxChannels kMailOnly{false, true, true};

// An application and the checker's two events go to the owner, while shown and hidden go to the
// applicant; the webhook takes them all when on. With the webhook and applicant mail off, a shown
// link has an empty route, even though owner mail is on. An event name that routing doesn't know
// gets no mail.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutboxRouting,
    testing::Values(
        routeCase{"ApplicationToWebhookAndOwner",
                  kAll,
                  dao::kApplicationReceived,
                  {dao::kWebhookChannel, dao::kOwnerMailChannel}},
        routeCase{
            "ShownToWebhookAndApplicant", kAll, dao::kLinkShown, {dao::kWebhookChannel, dao::kApplicantMailChannel}},
        routeCase{
            "HiddenToWebhookAndApplicant", kAll, dao::kLinkHidden, {dao::kWebhookChannel, dao::kApplicantMailChannel}},
        routeCase{
            "ApplicationWithoutOwnerMail", {true, false, true}, dao::kApplicationReceived, {dao::kWebhookChannel}},
        routeCase{"DecisionWithoutApplicantMail", {false, true, false}, dao::kLinkShown, {}},
        routeCase{"ApplicationByMailOnly", kMailOnly, dao::kApplicationReceived, {dao::kOwnerMailChannel}},
        routeCase{
            "CheckerFailingToWebhookAndOwner", kAll, dao::kLinkFailing, {dao::kWebhookChannel, dao::kOwnerMailChannel}},
        routeCase{"CheckerRestoredToWebhookAndOwner",
                  kAll,
                  dao::kLinkRestored,
                  {dao::kWebhookChannel, dao::kOwnerMailChannel}},
        routeCase{"UnknownEventToTheWebhookOnly", kAll, "link.unknown", {dao::kWebhookChannel}}),
    [](const testing::TestParamInfo<routeCase>& info) { return std::string(info.param.name); });

// The other statuses give an empty optional, so a change to them queues nothing by way of an
// event.
TEST(OutboxStatusEvent, OnlyShownAndHiddenAreEvents) {
  EXPECT_EQ(dao::StatusEvent(2), dao::kLinkShown);
  EXPECT_EQ(dao::StatusEvent(3), dao::kLinkHidden);
  EXPECT_FALSE(dao::StatusEvent(1).has_value());
  EXPECT_FALSE(dao::StatusEvent(0).has_value());
}

TEST(OutboxChannelsOfSettings, MailNeedsServerSenderAndRecipient) {
  settings::notifyStruct s;
  s.WebhookUrl = "http://h/";
  s.OwnerMail = "o@example.org";
  s.MailApplicants = 1;
  // The webhook needs only its URL. Both mail switches stay off although a recipient is set for
  // each, until the server and the sender are filled in below.
  dao::OutboxChannels c = settings::ChannelsOf(s);
  EXPECT_TRUE(c.webhook);
  EXPECT_FALSE(c.ownerMail);  // no smtp_url, no mail_from
  EXPECT_FALSE(c.applicantMail);
  s.SmtpUrl = "smtp://h:25";
  s.MailFrom = "b@example.org";
  c = settings::ChannelsOf(s);
  EXPECT_TRUE(c.ownerMail);
  EXPECT_TRUE(c.applicantMail);
}

TEST(OutboxDeliveryId, ThirtyTwoHexDigitsNeverRepeated) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = dao::NewDeliveryId();
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    // The set drops duplicates, so a single repeated id would leave fewer than 100 entries at the
    // end.
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
