#include "outbound/easy_options.hpp"

#include <algorithm>

namespace outbound {

bool SetCommonOptions(CURL* easy, const CommonOptions& options) {
  bool ok = true;
  const auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };
  set(CURLOPT_URL, options.url);
  set(CURLOPT_PRIVATE, options.owner);
  set(CURLOPT_ERRORBUFFER, options.errorBuffer);
  set(CURLOPT_NOSIGNAL, 1L);
  // A transfer ended while its name is still being resolved leaves the
  // resolver's thread to finish alone instead of waiting for it on the
  // worker thread (which carries every other transfer).
  set(CURLOPT_QUICK_EXIT, 1L);
  set(CURLOPT_PROTOCOLS_STR, options.protocols);
  // The environment's proxy variables never apply: a proxy's address is not
  // the one the address rule has to judge.
  set(CURLOPT_PROXY, "");
  set(CURLOPT_NOPROXY, "*");
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout.count()));
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.caFile != nullptr && !options.caFile->empty()) set(CURLOPT_CAINFO, options.caFile->c_str());
  return ok;
}

bool HasScheme(const std::string& url, std::initializer_list<std::string_view> schemes) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return false;
  char* scheme = nullptr;
  const bool found = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
                     curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                     std::find(schemes.begin(), schemes.end(), std::string_view(scheme)) != schemes.end();
  curl_free(scheme);
  curl_url_cleanup(parsed);
  return found;
}

std::int64_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

std::string InfoText(CURL* easy, CURLINFO info) {
  const char* text = nullptr;
  if (curl_easy_getinfo(easy, info, &text) != CURLE_OK || text == nullptr) return {};
  return text;
}

}  // namespace outbound
