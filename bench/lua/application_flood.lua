-- A hostile client floods the application route: a fresh link on every
-- request; with FLOOD_FORGED=N each request also claims one of N addresses
-- (198.18.0.0/15) in X-Forwarded-For. Prints one FLOOD line of figures.

local threads = {}

function setup(thread)
  table.insert(threads, thread)
  thread:set("id", #threads)
  thread:set("ok", 0)
  thread:set("limited", 0)
  thread:set("other", 0)
end

local sent = 0
local forged = tonumber(os.getenv("FLOOD_FORGED") or "0")

function request()
  sent = sent + 1
  local headers = {["Content-Type"] = "application/json"}
  if forged > 0 then
    local k = (sent * 7919 + id * 104729) % forged
    headers["X-Forwarded-For"] = string.format("198.18.%d.%d", math.floor(k / 250), k % 250 + 1)
  end
  local body = string.format('{"siteName":"flood","siteLink":"https://flood-%d-%d.example/",'
    .. '"imgLink":"https://example.org/logo.png","intro":"flood"}', id, sent)
  return wrk.format("POST", "/api/friendship/application/", headers, body)
end

function response(status, headers, body)
  if status == 429 then
    limited = limited + 1
  elseif status == 200 and string.find(body, '"code":200', 1, true) then
    ok = ok + 1
  else
    other = other + 1
  end
end

function done(summary, latency, requests)
  local ok_total, limited_total, other_total = 0, 0, 0
  for _, thread in ipairs(threads) do
    ok_total = ok_total + (thread:get("ok") or 0)
    limited_total = limited_total + (thread:get("limited") or 0)
    other_total = other_total + (thread:get("other") or 0)
  end
  local e = summary.errors
  io.write(string.format(
    "FLOOD requests=%d duration_us=%d stored_answers=%d limited=%d other=%d socket_errors=%d p99_us=%d\n",
    summary.requests, summary.duration, ok_total, limited_total, other_total,
    e.connect + e.read + e.write + e.timeout, latency:percentile(99)))
end
