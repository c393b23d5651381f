# Sourced by the benchmarks that run the real program on an X server against its own backend
# (idle_wakeups.sh, burst_real.sh): a profile folder of their own, the backend, the tray stand-in,
# the program's window, and cleaning all of it up on exit. Set `bin` (the build's bin folder)
# before sourcing; each started process's PID is kept in server, tray, app (and recorder, which a
# script may set: it is stopped with SIGINT so perf writes its file).

server="" tray="" app="" recorder="" win=""

app_finish() {
  [ -n "$recorder" ] && kill -INT "$recorder" 2>/dev/null || true
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$tray" ] && kill "$tray" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$profile"
}

# A fresh profile under /tmp (name) whose folders the program and its keyring use.
app_profile() { # name
  profile="$(mktemp -d "/tmp/mivora-$1.XXXXXX")"
  mkdir -p "$profile"/{home,data,config,cache,runtime}
  chmod 0700 "$profile/runtime"
  export HOME="$profile/home" XDG_DATA_HOME="$profile/data" XDG_CONFIG_HOME="$profile/config" \
    XDG_CACHE_HOME="$profile/cache" XDG_RUNTIME_DIR="$profile/runtime" QT_QPA_PLATFORM=xcb
  trap app_finish EXIT
}

# The backend on a free port, its data in the profile; its origin becomes the program's.
app_devserver() { # stderr-file [extra arguments]
  local err="$1"; shift
  "${DEVSERVER:-$bin/mivora-devserver}" --port 0 --data "$profile/server" "$@" >"$profile/origin" 2>"$err" &
  server=$!
  for _ in $(seq 100); do [ -s "$profile/origin" ] && break; sleep 0.1; done
  origin="$(head -n1 "$profile/origin")"
  export MIVORA_API_ORIGIN="$origin" MIVORA_SITE_ORIGIN="$origin"
}

# A tray to hide to: without one, closing the window quits the program.
app_tray() {
  "$bin/idle_desk" tray >"$profile/tray" &
  tray=$!
  for _ in $(seq 100); do [ -s "$profile/tray" ] && break; sleep 0.1; done
}

# The program, once its window shows (its ID in win).
app_start() { # what (for messages)
  "$bin/mivora" >/dev/null 2>"${APP_LOG:-/dev/null}" &
  app=$!
  for _ in $(seq 100); do
    win="$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -n1 || true)"
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { echo "$1: no window" >&2; exit 1; }
}
