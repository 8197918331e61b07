-- GET /api/public/links: the shown links in their groups (the default format).
dofile(os.getenv("BENCH_LUA") .. "/common.lua")

response = function(status, headers, body)
  if status ~= 200 or not string.find(body, '{"groups":[', 1, true) then
    bad = bad + 1
  end
end
