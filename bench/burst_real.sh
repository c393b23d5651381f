#!/usr/bin/env bash
# What a burst of messages costs the real program: the demo account signed in at its home page,
# then COUNT texts (2,000 by default) sent to it by a second app's tool (e2e_push_texts, Bob's
# account, each acknowledged before the next), direct or (GROUP=1) into a group Bob makes of the two
# first. Reported: the program's CPU (user + system time from /proc/PID/stat) from just before the
# first message until it has settled (no CPU for a second after the last one arrived), in all and
# per message, and how long the sending took.
#
#   ./dev session xvfb-run -a -s "-screen 0 1400x900x24" bench/burst_real.sh [BUILD_DIR]
#
# It needs the tests' private session (the credentials live in the keyring, the tray stand-in on
# the session bus) and an X server. VIEW says where the window is: hidden to the tray (the
# default: the messages become desktop notifications), "list" shown on the chat list, "chat" shown
# on another chat (Carol's, opened by a click on its row after she wrote once; the burst's chat gets
# banners in place of the desktop's notifications). SHOWN=1 is VIEW=list. WARMUP=N sends N texts
# first, outside the measure (the first alert's sound loads the host's audio stack once a run);
# PERF=FILE records the program with perf during the burst (PERF_OPTS its options, "-g -F 999" by
# default); GRAB=FILE keeps the screen's picture (a PPM) from just before the burst.
set -euo pipefail

top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
bin="$build/bin"
count="${COUNT:-2000}"
view="${VIEW:-hidden}"
[ "${SHOWN:-0}" = 1 ] && view="${VIEW:-list}"
case "$view" in hidden|list|chat) ;; *) echo "burst_real: VIEW is hidden, list or chat" >&2; exit 2 ;; esac
. "$top/bench/app_session.sh"
app_profile burst
mkdir -p "$profile/sender"/{home,data,config,cache} "$profile/carol"/{home,data,config,cache}
app_devserver /dev/null
app_tray
"$bin/startup_seed_home" alice@mivora.test alice123 0
app_start burst_real
if [ "$view" = hidden ]; then
  # Closed again while it still shows: a close that comes before the tray was taken is lost.
  for _ in $(seq 10); do
    "$bin/idle_desk" close "$win"
    sleep 1
    kill -0 "$app" 2>/dev/null || { echo "burst_real: the program quit instead of hiding to the tray" >&2; exit 1; }
    xdotool search --onlyvisible --pid "$app" >/dev/null 2>&1 || break
  done
fi
# The start-up's catch-up, first poll and friends' sync done.
sleep "${SETTLE:-15}"

ticks="$(getconf CLK_TCK)"
cpu() { awk '{print $14 + $15}' "/proc/$app/stat"; }
push() { # profile email password count [group name]
  local p="$profile/$1"
  shift
  HOME="$p/home" XDG_DATA_HOME="$p/data" XDG_CONFIG_HOME="$p/config" XDG_CACHE_HOME="$p/cache" QT_QPA_PLATFORM=offscreen \
    "$build/tests/bin/e2e_app/e2e_push_texts" "$1" "$2" 1000000001 "${@:3}" 2>/dev/null
}
group=() kind=direct
[ "${GROUP:-0}" = 1 ] && group=("Burst group") kind=group
send() { # count
  push sender bob@mivora.test bob12345 "$1" "${group[@]}"
}
# Waits until the program used no CPU for a whole second (at most 30 s).
settle() {
  local last now
  last="$(cpu)"
  for _ in $(seq 30); do
    sleep 1
    now="$(cpu)"
    [ "$now" = "$last" ] && break
    last="$now"
  done
}

if [ "${WARMUP:-0}" -gt 0 ]; then
  send "$WARMUP"
  sleep 2
  settle
fi

if [ "$view" = chat ]; then
  # Carol writes once: her chat is the list's first row, which a click opens.
  push carol carol@mivora.test carol123 1
  sleep 2
  settle
  eval "$(xdotool getwindowgeometry --shell "$win")"
  # The first row's middle: below the list's header (title, search field) in the left pane.
  xdotool mousemove "$((X + ${ROW_X:-150}))" "$((Y + ${ROW_Y:-150}))" click 1
  # The pointer leaves the window, so no hover follows the burst.
  sleep 1
  xdotool mousemove 0 0
  sleep 2
  settle
fi
[ -n "${GRAB:-}" ] && "$bin/idle_desk" grab "$GRAB"

if [ -n "${PERF:-}" ]; then
  # shellcheck disable=SC2086
  perf record ${PERF_OPTS:--g -F 999} -p "$app" -o "$PERF" 2>/dev/null &
  recorder=$!
  sleep 1
fi
c0="$(cpu)"
t0="$(date +%s.%N)"
send "$count"
t1="$(date +%s.%N)"
settle
c1="$(cpu)"
if [ -n "$recorder" ]; then
  kill -INT "$recorder"
  wait "$recorder" 2>/dev/null || true
  recorder=""
fi
if xdotool search --onlyvisible --pid "$app" >/dev/null 2>&1; then shown=shown; else shown=hidden; fi
awk -v c0="$c0" -v c1="$c1" -v hz="$ticks" -v n="$count" -v t0="$t0" -v t1="$t1" -v shown="$shown ($view, $kind)" 'BEGIN {
  s = (c1 - c0) / hz
  printf "burst of %d, window %s: cpu %.2f s in all, %.3f ms a message; sent in %.1f s\n", n, shown, s, s * 1000 / n, t1 - t0
}'
