#pragma once

// One request as a configured curl easy handle, and its result.

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>

#include "outbound/address_rule.hpp"
#include "outbound/fetch.hpp"
#include "outbound/response_heads.hpp"

namespace outbound {

class Transfer {
 public:
  // A handle ready to be added to a multi handle, or null with `failure`
  // set (a URL that is not absolute http or https, no memory).
  static std::unique_ptr<Transfer> Make(FetchRequest request, const AddressRule& rule, const std::string& caFile,
                                        FetchResult& failure);
  ~Transfer();

  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  CURL* Handle() const { return easy_; }

  // The result once curl is done with the transfer.
  FetchResult Result(CURLcode code);
  // The result of a transfer that is ended before curl is done.
  FetchResult Stopped() const;

 private:
  Transfer(FetchRequest request, const AddressRule& rule);
  bool Configure(const std::string& caFile);
  bool AddHeaderLine(const std::string& line);
  bool AddRequestHeaders();

  static std::size_t Write(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t Header(char* data, std::size_t size, std::size_t count, void* self);
  static curl_socket_t OpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);

  FetchRequest request_;
  const AddressRule& rule_;
  CURL* easy_ = nullptr;
  curl_slist* headers_ = nullptr;
  bool conditional_ = false;  // validators sent
  ResponseHeads heads_;
  std::string body_;
  bool bodyCut_ = false;
  bool refused_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  char error_[CURL_ERROR_SIZE] = {};
};

// True for an absolute http or https URL as curl parses it.
bool IsHttpUrl(const std::string& url);

}  // namespace outbound
