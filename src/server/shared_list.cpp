#include "server/shared_list.hpp"

#include "consts/resp_header.hpp"

namespace server {

ListRead Listed(utils::RespValue resp) {
  resp.ShareBody();
  return ListRead{core::Error(), std::move(resp)};
}

core::Awaitable<utils::RespValue> SharedList::Answer(ListReads reads) {
  ListRead read;
  // Two statements: g++ 12 mishandles co_await in both arms of a conditional.
  if (reads == ListReads::kShared) {
    read = *co_await shared_.Get();
  } else {
    read = co_await read_();
  }
  if (read.err) {
    logFailure_(read.err);
    co_return consts::SystemErrorRespHeader;
  }
  co_return std::move(read.resp);
}

}  // namespace server
