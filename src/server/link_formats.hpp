#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "message/public_links.hpp"
#include "server/opml.hpp"
#include "settings/public_section.hpp"

namespace server {

// The layouts the public routes answer in (format=).
enum class LinkFormat { kBrindlet, kFcircle, kTheme, kOpml };

// The format named `name`; none when no format has that name.
std::optional<LinkFormat> LinkFormatNamed(std::string_view name);

std::string_view ContentTypeOf(LinkFormat format);

// The groups in `format`. fcircle has no groups: the links in their order.
// OPML names the links' known feeds.
std::string LinksText(LinkFormat format, const std::vector<message::PublicGroup>& groups,
                      const FeedAddresses& feeds = {});

// The owner's card, from the [public] card keys, in the item form of
// `format` (not OPML): each key left empty is left out, in fcircle's
// positional item an empty text.
std::string CardText(LinkFormat format, const settings::publicStruct& card);

}  // namespace server
