-- The administrator adds a tag (the same name that dblimit inserts).
dofile(os.getenv("BENCH_LUA") .. "/common.lua")
admin_header()
post_json('{"name":"bench"}')
