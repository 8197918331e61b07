#pragma once

// What every outbound transfer sets on its easy handle, whatever its protocol.

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace outbound {

struct CommonOptions {
  const char* url = nullptr;
  const char* protocols = nullptr;  // curl's list, "http,https"
  std::chrono::milliseconds connectTimeout{0};
  std::chrono::milliseconds totalTimeout{0};
  const std::string* caFile = nullptr;  // empty: the system's authorities
  char* errorBuffer = nullptr;          // CURL_ERROR_SIZE bytes
  void* owner = nullptr;                // the handle's CURLOPT_PRIVATE
};

// The URL, the protocols allowed, the time-outs, peer and host verification
// against the authorities, no proxy, no signals. False when curl refused one.
bool SetCommonOptions(CURL* easy, const CommonOptions& options);

// True for an absolute URL, as curl parses it, of one of `schemes`.
bool HasScheme(const std::string& url, std::initializer_list<std::string_view> schemes);

std::int64_t MillisecondsSince(std::chrono::steady_clock::time_point start);

// A text the handle reports (CURLINFO_EFFECTIVE_URL, ...); empty when it has none.
std::string InfoText(CURL* easy, CURLINFO info);

}  // namespace outbound
