#pragma once

// A public list's read, shared by the requests that wait for it (when asked
// to share): one query, which starts after each of them arrived,
// and one rendered answer. A failed read fails each of them, and each logs
// its own line.

#include "core/error.hpp"
#include "server/list_reads.hpp"
#include "utils/context.hpp"
#include "web/shared_read.hpp"

namespace server {

struct ListRead {
  core::Error err;
  utils::RespValue resp;  // its body shared by every copy
};

// A successful read of `resp`, its body made shareable.
ListRead Listed(utils::RespValue resp);

class SharedList {
 public:
  using Read = core::Awaitable<ListRead> (*)();
  using LogFailure = void (*)(const core::Error& err);

  SharedList(Read read, LogFailure logFailure) : read_(read), logFailure_(logFailure), shared_(read) {}

  // The list's answer for one request, read as `reads` says: the system
  // error after a failed read.
  core::Awaitable<utils::RespValue> Answer(ListReads reads);

 private:
  Read read_;
  LogFailure logFailure_;
  web::SharedRead<ListRead> shared_;
};

}  // namespace server
