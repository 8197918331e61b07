#include "server/shared_list.hpp"

#include "consts/resp_header.hpp"
#include "dao/init.hpp"

namespace server {

ListRead Listed(utils::RespValue resp) {
  resp.ShareBody();
  return ListRead{core::Error(), std::move(resp)};
}

core::Awaitable<utils::RespValue> SharedList::Answer() {
  ListRead read;
  // Two statements: g++ 12 mishandles co_await in both arms of a conditional.
  if (dao::SharesReads()) {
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
