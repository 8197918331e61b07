#pragma once

#include "components/component.hpp"

namespace components {

// "[guard]": the application route's limits per client, on the waiting
// links and on duplicates.
extern const Kind kGuard;

// "[notify]": events about links written to the outbox with the change they
// report, and delivered by the sender; the operator's view of the outbox.
extern const Kind kNotify;

// "[links]": the link checker with its operator's views (health, check now)
// and its mark that the owner's decision clears.
extern const Kind kLinks;

// "[public]": the blog's pages read the shown links, in the owner's groups
// and order, and the owner's card by GET; the operator's routes for the groups.
extern const Kind kPublic;

// "[feeds]": the newest posts of the shown links, fetched from their feeds;
// their public list (with "[public]") and the operator's view of the feeds.
extern const Kind kFeeds;

// "[avatars]": the shown links' avatars fetched, checked by decoding, resized
// and kept, served by the avatar route; the operator's fetch now.
extern const Kind kAvatars;

}  // namespace components
