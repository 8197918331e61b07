#pragma once

#include <cstddef>

#include <boost/beast/core/flat_buffer.hpp>

#include "web/limits.hpp"

namespace web {

// A connection's read buffer. It never holds more than one head's worth of
// bytes: a head, a chunk line or pipelined requests past that fail the read
// with Beast's buffer_overflow (431) instead of growing it.
inline boost::beast::flat_buffer MakeReadBuffer(const Limits& limits) {
  return boost::beast::flat_buffer(limits.maxHead);
}

// Between requests: a buffer that grew for a large request gives its memory
// back, keeping only bytes already read of the next request.
inline constexpr std::size_t kIdleReadBuffer = 16 * 1024;
inline void ReleaseReadBuffer(boost::beast::flat_buffer& buffer) {
  if (buffer.capacity() > kIdleReadBuffer) buffer.shrink_to_fit();
}

}  // namespace web
