-- GET of the latest 50 messages of the bench channel, as a reader.
wrk.method = "GET"
wrk.path = os.getenv("LW_BENCH_PATH")
wrk.headers["Authorization"] = "Bearer " .. os.getenv("LW_BENCH_TOKEN")
dofile(os.getenv("LW_BENCH_REPORT"))
