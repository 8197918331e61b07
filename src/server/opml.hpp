#pragma once

#include <string>
#include <vector>

#include "message/public_links.hpp"

namespace server {

// OPML 2.0: one outline per group holding one link outline per link.
std::string OpmlOf(const std::vector<message::PublicGroup>& groups);

}  // namespace server
