#include "web/descriptors.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

namespace web {

namespace {

std::atomic<std::size_t> descriptorLimit{0};
// Descriptors open when the last listener started that are no connection:
// the listening sockets, the loops' own, the database's, the log's.
std::atomic<std::size_t> othersOpen{0};

// The count includes the descriptor the directory walk itself holds open. If the directory cannot
// be opened the result is 0.
std::size_t DescriptorsOpen() {
  std::error_code ec;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++count;
  return count;
}

int OpenSpare() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

std::atomic<int>& Spare() {
  static std::atomic<int> spare{OpenSpare()};
  return spare;
}

}  // namespace

void NoteDescriptorLimit(long connectionsOpen) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  descriptorLimit.store(limit.rlim_cur == RLIM_INFINITY ? 1u << 20 : static_cast<std::size_t>(limit.rlim_cur));
  Spare();  // opened before the connections can take every descriptor
  const std::size_t open = DescriptorsOpen();
  const auto connections = static_cast<std::size_t>(connectionsOpen);
  // The comparison keeps the unsigned subtraction from wrapping when the count failed or came out
  // below the connections.
  othersOpen.store(open > connections ? open - connections : 0);
}

// A twentieth of the limit within fixed bounds: 1024 gives 51, 200 gives 16 instead of 10, and
// 65536 gives 1024 instead of 3276.
std::size_t DescriptorReserve(std::size_t limit) { return std::clamp<std::size_t>(limit / 20, 16, 1024); }

bool NearDescriptorLimit(long connectionsOpen) {
  const std::size_t limit = descriptorLimit.load(std::memory_order_relaxed);
  if (limit == 0) return false;
  const std::size_t reserve = DescriptorReserve(limit) + othersOpen.load(std::memory_order_relaxed);
  // The first test also keeps the subtraction from wrapping. With limit 1024 and 20 other
  // descriptors the reserve is 71, so 953 connections count as near.
  return limit <= reserve || static_cast<std::size_t>(connectionsOpen) >= limit - reserve;
}

std::size_t DescriptorLimit() { return descriptorLimit.load(std::memory_order_relaxed); }

bool AcceptAndClose(int listener) {
  // The exchange gives the spare to one caller; another thread arriving now gets -1 and closes
  // nothing.
  const int spare = Spare().exchange(-1);
  if (spare >= 0) ::close(spare);
  const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0) ::close(fd);
  // Another loop may take the freed descriptor first; the spare is opened
  // again by a later call then.
  const int again = OpenSpare();
  if (again >= 0 && Spare().exchange(again) >= 0) ::close(again);
  return fd >= 0;
}

}  // namespace web
