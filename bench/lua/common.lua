-- Loaded by every load script: counts JSON answers that are not a success
-- and prints the figures as one line that bench/run reads.

local threads = {}

function setup(thread)
  table.insert(threads, thread)
  thread:set("bad", 0)
  -- Each thread starts at its own place in id sequences (see approval.lua).
  thread:set("seq", #threads * 7919)
end

-- Every route answers HTTP 200; the outcome is the body's code.
function check_json(status, headers, body)
  if status ~= 200 or not string.find(body, '"code":200', 1, true) then
    bad = bad + 1
  end
end

function admin_header()
  local token = os.getenv("BENCH_ADMIN_TOKEN")
  if token == nil or token == "" then error("BENCH_ADMIN_TOKEN is not set") end
  wrk.headers["Authorization"] = "Bearer " .. token
end

function post_json(body)
  wrk.method = "POST"
  wrk.body = body
  wrk.headers["Content-Type"] = "application/json"
  response = check_json
end

function done(summary, latency, requests)
  local bad_bodies = 0
  for _, thread in ipairs(threads) do
    bad_bodies = bad_bodies + (thread:get("bad") or 0)
  end
  local e = summary.errors
  io.write(string.format(
    "BENCH requests=%d duration_us=%d p50_us=%d p99_us=%d socket_errors=%d non2xx=%d bad_body=%d\n",
    summary.requests, summary.duration, latency:percentile(50), latency:percentile(99),
    e.connect + e.read + e.write + e.timeout, e.status, bad_bodies))
end
