-- The administrator approves the seeded links in turn, ids
-- BENCH_APPROVAL_FIRST..BENCH_APPROVAL_LAST, as dblimit does.
dofile(os.getenv("BENCH_LUA") .. "/common.lua")
admin_header()
post_json("")

local first = tonumber(os.getenv("BENCH_APPROVAL_FIRST") or "1")
local span = tonumber(os.getenv("BENCH_APPROVAL_LAST") or "1") - first + 1

function request()
  seq = seq + 1
  local body = string.format('{"id":%d,"result":2}', first + seq % span)
  return wrk.format(nil, nil, nil, body)
end
