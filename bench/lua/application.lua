-- A visitor applies (the same values that dblimit inserts).
dofile(os.getenv("BENCH_LUA") .. "/common.lua")
post_json('{"siteName":"bench","siteLink":"https://example.org/",'
  .. '"imgLink":"https://example.org/logo.png","intro":"benchmark"}')
