-- GET /api/public/posts: the first page of the friends' newest posts.
dofile(os.getenv("BENCH_LUA") .. "/common.lua")

response = function(status, headers, body)
  if status ~= 200 or not string.find(body, '{"posts":[{', 1, true) then
    bad = bad + 1
  end
end
