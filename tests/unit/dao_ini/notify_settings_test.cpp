/*
 * Takes [notify] settings from ini lines to a verdict. FillFromLines puts the lines into a
 * notifyStruct, and NotifySettingsProblem then judges the filled values, answering with an empty
 * text when they are usable and otherwise with one that starts with the key at fault or with the
 * lack of a channel. The table's cases share one test body, each with a struct of its own. A last
 * test holds the values that stay when keys are absent.
 */
#include "settings/notify_section.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dao/ini_tool.hpp"

namespace dao_ini_test {
namespace {

struct notifyCase {
  const char* name;
  std::vector<std::string> lines;  // after the "[notify]" header
  const char* problem;             // the text's start; empty: usable
};

class NotifySettings : public testing::TestWithParam<notifyCase> {};

TEST_P(NotifySettings, ChecksValuesAndTheChannelRule) {
  std::vector<std::string> lines{"[notify]\n"};
  for (const std::string& line : GetParam().lines) lines.push_back(line + "\n");
  settings::notifyStruct s;
  // The fill must succeed even for the refused cases: smtp_starttls=2 is a good integer, and only
  // the check afterwards knows that it is no boolean.
  ASSERT_FALSE(dao::FillFromLines(lines, "notify", s));
  const std::string problem = settings::NotifySettingsProblem(s);
  // A usable case needs its own exact comparison: an empty prefix would match every text, since
  // substr(0, 0) is always empty.
  if (std::string(GetParam().problem).empty()) {
    EXPECT_EQ(problem, "");
  } else {
    EXPECT_EQ(problem.substr(0, std::string(GetParam().problem).size()), GetParam().problem) << problem;
  }
}

const char* const kNoChannel = "names no channel";

// A webhook alone is a channel; mail is one only with smtp_url, mail_from and a recipient, which
// is owner_mail or mail_applicants=1. The cases with a bad number also name a good webhook, so the
// lack of a channel cannot be what refuses them.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotifySettings,
    testing::Values(
        notifyCase{"Empty", {}, kNoChannel}, notifyCase{"WebhookAlone", {"webhook_url=https://hooks.example/x"}, ""},
        notifyCase{"MailToTheOwner",
                   {"smtp_url=smtp://127.0.0.1:25", "mail_from=blog@example.org", "owner_mail=me@example.org"},
                   ""},
        notifyCase{"MailToApplicantsOnly",
                   {"smtp_url=smtps://mail.example:465", "mail_from=blog@example.org", "mail_applicants=1"},
                   ""},
        notifyCase{"SmtpWithoutSender", {"smtp_url=smtp://h:25", "owner_mail=me@example.org"}, kNoChannel},
        notifyCase{"SmtpWithoutRecipient", {"smtp_url=smtp://h:25", "mail_from=b@example.org"}, kNoChannel},
        notifyCase{"RecipientsWithoutSmtp", {"mail_from=b@example.org", "owner_mail=me@example.org"}, kNoChannel},
        notifyCase{"WebhookOfOtherScheme", {"webhook_url=ftp://h/"}, "webhook_url"},
        notifyCase{"SmtpOfOtherScheme",
                   {"smtp_url=http://h", "mail_from=b@example.org", "owner_mail=me@example.org"},
                   "smtp_url"},
        notifyCase{"SenderNotAnAddress",
                   {"smtp_url=smtp://h:25", "mail_from=Blog <b@example.org>", "owner_mail=me@example.org"},
                   "mail_from"},
        notifyCase{"OwnerNotAnAddress",
                   {"smtp_url=smtp://h:25", "mail_from=b@example.org", "owner_mail=me@example.org,you@example.org"},
                   "owner_mail"},
        notifyCase{"StarttlsNotABoolean", {"webhook_url=http://h/", "smtp_starttls=2"}, "smtp_starttls"},
        notifyCase{"ApplicantsNotABoolean", {"webhook_url=http://h/", "mail_applicants=-1"}, "mail_applicants"},
        notifyCase{"RetryOfZero", {"webhook_url=http://h/", "notify_retry_seconds=0"}, "notify_retry_seconds"},
        notifyCase{"ConcurrencyOfZero", {"webhook_url=http://h/", "notify_concurrency=0"}, "notify_concurrency"},
        notifyCase{"ConcurrencyOfOne", {"webhook_url=http://h/", "notify_concurrency=1"}, ""}),
    [](const testing::TestParamInfo<notifyCase>& info) { return std::string(info.param.name); });

TEST(NotifySettingsDefaults, AbsentKeysKeepTheirDefaults) {
  settings::notifyStruct s;
  // The one key given makes a usable section, so these are the values a webhook-only setup runs
  // with.
  ASSERT_FALSE(dao::FillFromLines({"[notify]\n", "webhook_url=http://h/\n"}, "notify", s));
  EXPECT_EQ(s.SmtpStarttls, 1);
  EXPECT_EQ(s.MailApplicants, 0);
  EXPECT_EQ(s.NotifyRetrySeconds, 60);
  EXPECT_EQ(s.NotifyConcurrency, 4);
  EXPECT_EQ(s.MailTemplates, "");
}

}  // namespace
}  // namespace dao_ini_test
