-- POST /api/auth/login with the seeded account; every request is a full sign-in.
wrk.method = "POST"
wrk.path = "/api/auth/login"
wrk.headers["Content-Type"] = "application/json"
wrk.body = '{"email":"bench@example.org","password":"bench-password-1"}'
dofile(os.getenv("LW_BENCH_DIR") .. "/report.lua")
