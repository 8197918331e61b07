/*
 * Makes the console page for one set of features by adding an attribute to its body tag, leaving
 * the given text untouched.
 */
#include "routes/console_page.hpp"

namespace routes {

std::string ConsolePageWith(std::string_view page, const ConsoleFeatures& features) {
  std::string words;
  const auto add = [&words](bool on, std::string_view word) {
    if (!on) return;
    if (!words.empty()) words += ' ';
    words += word;
  };
  add(features.linkChecks, "link-checks");
  add(features.backlinks, "backlinks");
  add(features.notifications, "notifications");
  add(features.groups, "groups");
  add(features.feeds, "feeds");
  add(features.avatars, "avatars");
  constexpr std::string_view kBody = "<body";
  std::string out(page);
  const std::size_t body = out.find(kBody);
  // Inserting right after "<body" keeps the tag's other attributes: with link checks and feeds on,
  // "<body>" becomes "<body data-features="link-checks feeds">". With no feature on the value is
  // empty, and a page without the tag comes back unchanged.
  if (body != std::string::npos) out.insert(body + kBody.size(), " data-features=\"" + words + "\"");
  return out;
}

}  // namespace routes
