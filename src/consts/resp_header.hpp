#pragma once

#include "message/header.hpp"

namespace consts {

inline const message::BaseRespHeader SuccessRespHeader{200, "ok"};
inline const message::BaseRespHeader ParamErrorRespHeader{400, "参数错误"};
inline const message::BaseRespHeader SystemErrorRespHeader{500, "系统异常"};
inline const message::BaseRespHeader ForbiddenErrorRespHeader{403, "拒绝服务"};
// The application guard's answers: sent with HTTP status 429, and with 200.
inline const message::BaseRespHeader TooManyRequestsRespHeader{429, "请求过于频繁"};
inline const message::BaseRespHeader DuplicateRespHeader{409, "重复申请"};

}  // namespace consts
