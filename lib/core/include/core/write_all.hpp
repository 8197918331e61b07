#pragma once

#include <string_view>

namespace core {

// Writes all of `text` to the file descriptor in as few writes as the kernel
// allows (one for a line of ordinary length), retrying on EINTR. Output is
// never held back in a buffer; a write error drops the rest, as there is
// nowhere left to report it.
void WriteAll(int fd, std::string_view text);

}  // namespace core
