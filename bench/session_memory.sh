#!/usr/bin/env bash
# Resident memory of the real program through a scripted session on an X server. First the demo
# account as the backend's demo data alone makes it (no stored chats), idle at its home page; then
# the same account with 200 chats of 80 messages stored (as bench_startup's home case stores them),
# idle at its home page, then 50 chats opened in turn (Ctrl+Tab) and each scrolled back through its
# history with the wheel, then the dark theme and the simplified Chinese language chosen in the
# settings, then a second account (bob) added through the settings' "add account". Prints VmRSS
# and VmHWM at each step.
#
#   ./dev session xvfb-run -a -s "-screen 0 1400x900x24" bench/session_memory.sh [BUILD_DIR]
#
# It needs the tests' private session (the account's credentials live in the keyring) and an X
# server (xdotool drives the window). The settings' rows are clicked where they lie in the window of
# the default size on a 1400 x 900 screen (SHOTS=folder keeps a picture after each step to check).
set -euo pipefail

top="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$top/build}/bin"
profile="$(mktemp -d /tmp/mivora-session-memory.XXXXXX)"
mkdir -p "$profile"/{home,data,config,cache,runtime}
chmod 0700 "$profile/runtime"
export HOME="$profile/home" XDG_DATA_HOME="$profile/data" XDG_CONFIG_HOME="$profile/config" \
  XDG_CACHE_HOME="$profile/cache" XDG_RUNTIME_DIR="$profile/runtime" QT_QPA_PLATFORM=xcb

server=""
app=""
finish() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$profile"
}
trap finish EXIT

"$bin/mivora-devserver" --port 0 --data "$profile/server" >"$profile/origin" 2>/dev/null &
server=$!
for _ in $(seq 100); do [ -s "$profile/origin" ] && break; sleep 0.1; done
origin="$(head -n1 "$profile/origin")"
export MIVORA_API_ORIGIN="$origin" MIVORA_SITE_ORIGIN="$origin"
rss() { # label
  local s; s="$(grep -E '^(VmRSS|VmHWM|RssAnon|RssFile):' "/proc/$app/status" | awk '{printf "%s %.1f MB  ", $1, $2/1024}')"
  printf '%-34s %s\n' "$1" "$s"
}
shot() { if [ -n "${SHOTS:-}" ]; then mkdir -p "$SHOTS"; ffmpeg -loglevel error -y -f x11grab -i "$DISPLAY" -frames:v 1 "$SHOTS/$1.png"; fi; }

# Starts the app on the remembered account and waits for its window; the home page comes once the
# remembered session has resumed, then the program is left idle.
start_app() {
  "$bin/mivora" >/dev/null 2>&1 &
  app=$!
  win=""
  for _ in $(seq 100); do
    win="$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -n1 || true)"
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { echo "session_memory: no window" >&2; exit 1; }
  sleep "${SETTLE:-8}"
}

"$bin/startup_seed_home" alice@mivora.test alice123 0
start_app
shot demo_home
rss "idle at the home page (demo data)"
kill "$app"
wait "$app" 2>/dev/null || true

"$bin/startup_seed_home" alice@mivora.test alice123
start_app
shot home
rss "idle at the home page (200 x 80)"
sleep "${IDLE:-10}"
rss "idle, 10 s later"

eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
# The right two thirds of the window hold the open chat's timeline.
tx=$((X + WIDTH * 2 / 3)); ty=$((Y + HEIGHT / 2))
for i in $(seq "${CHATS:-50}"); do
  xdotool key --window "$win" ctrl+Tab
  sleep 0.3
  xdotool mousemove "$tx" "$ty"
  xdotool click --repeat 15 --delay 20 4
  sleep 0.2
  [ $((i % 10)) = 0 ] && rss "after $i chats opened and scrolled"
done
sleep 5
rss "idle after the 50 chats"

at() { # x y within the window
  xdotool mousemove $((X + $1)) $((Y + $2)) click 1
}
# Settings (Ctrl+,), its appearance page, the dark theme.
xdotool key --window "$win" ctrl+comma
sleep 1
at 156 576
sleep 1
at 511 185
sleep 2
shot theme
rss "after the dark theme"
# Its language page, simplified Chinese.
at 105 640
sleep 1
at 527 134
sleep 2
shot language
rss "after the language switch"
# Add account: bob signs in beside alice and his home page opens (the terms are agreed to once).
at 117 190
sleep 2
at 564 317
xdotool type --delay 20 bob@mivora.test
at 544 387
xdotool type --delay 20 bob12345
at 550 547
sleep 3
xdotool key --window "$win" Return
sleep "${SETTLE:-8}"
shot second_account
rss "after the second account"
sleep 10
rss "idle, 10 s later (session end)"
# SHOT=file.png keeps a picture of the screen at the end, to see that the chats did open.
if [ -n "${SHOT:-}" ]; then ffmpeg -loglevel error -y -f x11grab -i "$DISPLAY" -frames:v 1 "$SHOT"; fi
# MAPS=1 lists the mappings that hold the most of it (files by name, anonymous as "[anon]").
if [ -n "${MAPS:-}" ]; then
  awk '/^[0-9a-f]+-[0-9a-f]+ /{name=($6==""?"[anon]":$6)} /^Rss:/{rss[name]+=$2} END{for(n in rss) printf "%8.1f MB  %s\n", rss[n]/1024, n}' \
    "/proc/$app/smaps" | sort -rn | head -n "${MAPS_TOP:-20}"
fi
