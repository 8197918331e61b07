-- GET /api/public/avatar with the tag of the kept image: 304 without a body.
dofile(os.getenv("BENCH_LUA") .. "/common.lua")

local etag = os.getenv("BENCH_ETAG")
if etag == nil or etag == "" then error("BENCH_ETAG is not set") end
wrk.headers["If-None-Match"] = etag

response = function(status, headers, body)
  if status ~= 304 then
    bad = bad + 1
  end
end
