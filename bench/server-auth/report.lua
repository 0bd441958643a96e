-- Prints the figures in one parsable block at the end of a wrk run.
function done(summary, latency, requests)
  local secs = summary.duration / 1e6
  io.write(string.format("requests=%d errors=%d seconds=%.2f rate=%.1f p50_ms=%.3f p99_ms=%.3f max_ms=%.3f\n",
    summary.requests,
    summary.errors.status + summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.timeout,
    secs, summary.requests / secs,
    latency:percentile(50) / 1000, latency:percentile(99) / 1000, latency.max / 1000))
end
