/*
 * Builds the webhook's request from an outbox row: the JSON body, the headers and, with a secret,
 * the signature. Nothing is sent here.
 */
#include "notify/webhook.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <tuple>

#include "core/fields.hpp"
#include "json/writer.hpp"
#include "message/notifications.hpp"

namespace notify {

namespace {

struct eventBody {
  std::string ID;
  std::string Event;
  std::string Time;
  message::NotificationLinkView Link;
  static constexpr auto Fields() {
    return std::tuple{core::Member("id", &eventBody::ID), core::Member("event", &eventBody::Event),
                      core::Member("time", &eventBody::Time), core::Member("link", &eventBody::Link)};
  }
};

constexpr std::chrono::milliseconds kWebhookTimeout{10000};

}  // namespace

std::string WebhookBody(const dao::NotificationRow& row) {
  // Filled by position, so the order must follow the members of eventBody; ID, Event and Time are
  // all strings, and a swap would still compile.
  const eventBody body{row.DeliveryId, row.Event, row.Time, {row.LinkId, row.SiteName, row.SiteLink, row.LinkStatus}};
  return json::Encode(body);
}

std::string HmacSha256Hex(std::string_view secret, std::string_view body) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  ::HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High four bits first, then the low four: byte 0x3A becomes "3a". The digest's 32 bytes give
    // 64 digits.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

outbound::FetchRequest WebhookRequest(const std::string& url, const std::string& secret,
                                      const dao::NotificationRow& row) {
  outbound::FetchRequest request;
  request.url = url;
  request.method = "POST";
  request.body = WebhookBody(row);
  // The event and the id are the row's own: a fixed word and 32 hex digits.
  request.headers = {"Content-Type: application/json", "X-Brindlet-Event: " + row.Event,
                     "X-Brindlet-Delivery: " + row.DeliveryId};
  // Signs request.body as stored, so it must come after the body is set: a receiver hashing the
  // bytes it got reaches the same value.
  if (!secret.empty()) request.headers.push_back("X-Brindlet-Signature: sha256=" + HmacSha256Hex(secret, request.body));
  request.userAgent = "brindlet-notify";
  // A redirect is not followed, so the event goes to the configured address alone.
  request.maxRedirects = 0;
  request.connectTimeout = kWebhookTimeout;
  request.totalTimeout = kWebhookTimeout;
  // An answer over this cap is no failure: WebhookChannel::Send turns kTooLarge into a delivery.
  request.bodyCap = 4096;
  return request;
}

}  // namespace notify
