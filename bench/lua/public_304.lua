-- A public GET with the tag of the current body (BENCH_ETAG): 304 without a
-- body (the answer is still read and built, then hashed, on every request).
dofile(os.getenv("BENCH_LUA") .. "/common.lua")

local etag = os.getenv("BENCH_ETAG")
if etag == nil or etag == "" then error("BENCH_ETAG is not set") end
wrk.headers["If-None-Match"] = etag

response = function(status, headers, body)
  if status ~= 304 then
    bad = bad + 1
  end
end
