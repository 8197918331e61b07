/*
 * Maps a write's error to its answer, testing the two caller errors before the general test that
 * would also match them.
 */
#include "server/write_answer.hpp"

#include "consts/resp_header.hpp"
#include "dao/errors_message.hpp"
#include "message/admin.hpp"

namespace server {

utils::RespValue WriteAnswer(const core::Error& err) {
  if (err.Is(dao::NoRecordError) || err.Is(dao::MismatchError)) return consts::ParamErrorRespHeader;
  if (err) return consts::SystemErrorRespHeader;
  return message::AdminWriteResp{consts::SuccessRespHeader};
}

}  // namespace server
