#pragma once

#include <cstdint>

#include <boost/asio/io_context.hpp>

namespace web {

// Blocks of at least 256 KiB (large bodies, grown buffers) are mapped on
// their own and unmapped when freed. The allocator otherwise raises that
// threshold to the largest block freed so far, after which large bodies come
// from the loops' arenas and stay there (measured: +130 % RSS 5 s after a run
// of 1 MiB bodies, +23 % with the threshold fixed). Called once at start.
void MapLargeBlocksApart();

// A request or a connection that held `bytes` has given them back.
void NoteReleased(std::uint64_t bytes);

// Called when the loop of `io` has no request in flight: after requests and
// connections gave back at least a few MiB, asks the allocator to return its free memory to
// the system (malloc_trim), once a second at most; when the last time was
// less than a second ago, it runs on `io` when the second is up.
void ReturnFreedMemory(boost::asio::io_context& io);

}  // namespace web
