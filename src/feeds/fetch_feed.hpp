#pragma once

// One fetch of a link's feed through the outbound fetcher, finding the feed
// first when none is known; the reading on the runner's workers.

#include <cstddef>
#include <string>

#include "background/runner.hpp"
#include "core/awaitable.hpp"
#include "dao/feeds.hpp"
#include "feeds/fetch_rules.hpp"
#include "outbound/fetcher.hpp"

namespace feeds {

struct FetchOptions {
  std::string userAgent;
  std::size_t maxBytes = 5242880;  // of a feed's decoded body
};

// Fetches `feed` (conditionally, with its validators), or finds it: the
// feeds its link's page announces, then the usual paths, the first that
// reads as a feed winning. The awaiting loop is free meanwhile.
core::Awaitable<FetchReport> FetchFeed(outbound::Fetcher& fetcher, background::Runner& runner,
                                       const FetchOptions& options, const dao::DueFeed& feed);

}  // namespace feeds
