-- GET /api/users/me with a bearer token: session lookup, user read, JSON answer.
wrk.method = "GET"
wrk.path = "/api/users/me"
wrk.headers["Authorization"] = "Bearer " .. os.getenv("LW_BENCH_TOKEN")
dofile(os.getenv("LW_BENCH_DIR") .. "/report.lua")
