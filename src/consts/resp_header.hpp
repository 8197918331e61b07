#pragma once

#include "message/header.hpp"

namespace consts {

inline const message::BaseRespHeader SuccessRespHeader{200, "ok"};
inline const message::BaseRespHeader ParamErrorRespHeader{400, "参数错误"};
inline const message::BaseRespHeader SystemErrorRespHeader{500, "系统异常"};
inline const message::BaseRespHeader ForbiddenErrorRespHeader{403, "拒绝服务"};

}  // namespace consts
