#pragma once

#include <string>
#include <string_view>

#include "dao/notifications.hpp"
#include "outbound/fetch.hpp"

namespace notify {

// The event as the webhook's JSON body:
// {"id","event","time","link":{"id","siteName","link","status"}}.
std::string WebhookBody(const dao::NotificationRow& row);

// Lowercase hex HMAC-SHA256 of `body` under `secret`.
std::string HmacSha256Hex(std::string_view secret, std::string_view body);

// The POST of the event to `url`: its kind and delivery id in headers, the
// signature when `secret` is not empty, ten seconds at most.
outbound::FetchRequest WebhookRequest(const std::string& url, const std::string& secret,
                                      const dao::NotificationRow& row);

}  // namespace notify
