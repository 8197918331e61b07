"""The server's fixed answer bodies."""

OK = {"header": {"code": 200, "msg": "ok"}}
PARAM_ERROR = {"code": 400, "msg": "参数错误"}
SYSTEM_ERROR = {"code": 500, "msg": "系统异常"}
