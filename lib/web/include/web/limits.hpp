#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace web {

// What one client may make the server hold, in time and memory. The request
// parser applies the head, header count and body bounds; the transport the
// times and the bound on all requests held at once.
struct Limits {
  // A request head must arrive within this time of its first byte.
  std::chrono::seconds headerTimeout{20};
  // A body must make progress at least this often.
  std::chrono::seconds bodyTimeout{20};
  // A kept-alive connection may wait this long for its next request.
  std::chrono::seconds idleTimeout{75};
  // A write that makes no progress for this long closes the connection.
  std::chrono::seconds sendTimeout{30};
  // Bytes of a body, chunk extensions and trailers included.
  std::uint64_t maxBody = 1024 * 1024;
  // Header fields of one request head.
  std::size_t maxHeaders = 1000;
  // Bytes of all request heads and bodies held at once.
  std::uint64_t maxRequestMemory = 256ull * 1024 * 1024;
  // One client (an IPv4 address, an IPv6 /64) holds at most
  // maxRequestMemory / clientMemoryShare of it.
  std::uint64_t clientMemoryShare = 16;
  // Bytes per second a body must arrive at, and an answer be read at, once
  // the request's grace has passed; 0: no such bound.
  std::uint64_t minBodyRate = 240;
  std::uint64_t minSendRate = 240;
  // The time a request has before the rates apply, once per request. Not a
  // setting.
  std::chrono::seconds rateGrace{5};
  // Bytes of a request head (request line and header fields), and of any
  // single line the transport buffers, chunk lines included. Not a setting.
  std::size_t maxHead = 1024 * 1024 + 4096;
};

}  // namespace web
