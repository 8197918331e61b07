-- GET /api/public/avatar: a kept image of one link.
dofile(os.getenv("BENCH_LUA") .. "/common.lua")

response = function(status, headers, body)
  if status ~= 200 or headers["Content-Type"] ~= "image/webp" then
    bad = bad + 1
  end
end
