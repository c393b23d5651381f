#!/usr/bin/env bash
# What the real program costs while nothing happens: the demo account signed in and left at its
# home page, first shown, then hidden to the tray. For each, over WINDOW seconds (60 by default)
# after SETTLE seconds (20), the share of one core it used (user + system time from
# /proc/PID/stat) and how often it woke up (voluntary and involuntary context switches of every
# thread, from /proc/PID/task/*/status), with the threads that woke most, and the HTTP requests it
# sent (the backend's request log) per 8 s, the poll's period, in all and by route.
#
#   ./dev session xvfb-run -a -s "-screen 0 1400x900x24" bench/idle_wakeups.sh [BUILD_DIR]
#
# It needs the tests' private session (the account's credentials live in the keyring, the tray
# stand-in on the session bus) and an X server. CHATS=200 stores 200 chats of 80 messages first
# (as bench_startup's home case does); by default the account holds what the backend's demo data
# gives it. DEVSERVER names another backend program than the build's (one that has --log-requests).
set -euo pipefail

top="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$top/build}/bin"
window="${WINDOW:-60}"
settle="${SETTLE:-20}"
. "$top/bench/app_session.sh"
app_profile idle
app_devserver "$profile/requests" --log-requests
app_tray
"$bin/startup_seed_home" alice@mivora.test alice123 "${CHATS:-0}"
app_start idle_wakeups

ticks="$(getconf CLK_TCK)"
# Prints "tid name switches" for every thread of the program.
threads() {
  local t
  for t in /proc/"$app"/task/*; do
    awk -v tid="${t##*/}" '/^Name:/{name=$2} /^voluntary_ctxt_switches:/{v=$2} /^nonvoluntary_ctxt_switches:/{n=$2}
      END{print tid, name, v + n}' "$t/status" 2>/dev/null || true
  done
}
cpu() { awk '{print $14 + $15}' "/proc/$app/stat"; }
requests() { grep -c ' request ' "$profile/requests" || true; }

measure() { # label
  sleep "$settle"
  local c0 c1 r0 r1 before after
  before="$(threads)"
  c0="$(cpu)"
  r0="$(requests)"
  sleep "$window"
  c1="$(cpu)"
  r1="$(requests)"
  after="$(threads)"
  awk -v label="$1" -v secs="$window" -v c0="$c0" -v c1="$c1" -v hz="$ticks" -v main="$app" -v asked="$((r1 - r0))" '
    NR == FNR { was[$1] = $3; next }
    { d = $3 - (($1 in was) ? was[$1] : 0); total += d; if (d > 0) rows[$1] = sprintf("%.1f %s%s", d / secs, $2, $1 == main ? " (main)" : "") }
    END {
      printf "%-7s cpu %.2f %% of a core, %.1f wake-ups a second, %d requests (%.1f per 8 s)\n", label, (c1 - c0) / hz / secs * 100, total / secs, asked, asked / secs * 8
      n = 0; for (t in rows) list[++n] = rows[t]
      # The busiest threads first.
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (list[j] + 0 > list[i] + 0) { s = list[i]; list[i] = list[j]; list[j] = s }
      for (i = 1; i <= n && i <= 6; i++) printf "          %s/s\n", list[i]
    }' <(echo "$before") <(echo "$after")
  # What those requests were, by route, per 8 s.
  grep ' request ' "$profile/requests" | sed -n "$((r0 + 1)),${r1}p" | awk -v secs="$window" '{n[$3 " " $4]++}
    END { for (r in n) printf "%6.2f %s\n", n[r] / secs * 8, r }' | sort -rn | awk 'NR <= 14' | sed 's/^/          /'
}

measure shown
"$bin/idle_desk" close "$win"
# A loaded machine may take a few seconds to unmap the window.
for _ in $(seq 20); do
  sleep 0.5
  xdotool search --onlyvisible --pid "$app" >/dev/null 2>&1 || break
done
if xdotool search --onlyvisible --pid "$app" >/dev/null 2>&1; then echo "idle_wakeups: the window did not hide" >&2; exit 1; fi
kill -0 "$app" 2>/dev/null || { echo "idle_wakeups: the program quit instead of hiding to the tray" >&2; exit 1; }
measure hidden
