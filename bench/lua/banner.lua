-- GET / : the welcome banner (also used against nginx).
dofile(os.getenv("BENCH_LUA") .. "/common.lua")
