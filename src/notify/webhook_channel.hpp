#pragma once

#include <string>
#include <vector>

#include "settings/notify_section.hpp"
#include "notify/channel.hpp"
#include "outbound/fetcher.hpp"

namespace notify {

// Every event POSTed to the owner's webhook; a 2xx answer is a delivery.
class WebhookChannel final : public Channel {
 public:
  explicit WebhookChannel(const settings::notifyStruct& settings);

  std::vector<std::string> Names() const override;
  core::Awaitable<Attempt> Send(const dao::NotificationRow& row) override;
  void Stop() override;

 private:
  std::string url_;
  std::string secret_;
  outbound::Fetcher fetcher_;
};

}  // namespace notify
