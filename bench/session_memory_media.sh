#!/usr/bin/env bash
# Resident memory of alice's app through a long session with media, one line a minute: a video call
# (CALL_MINUTES, 5 by default) with bob's app, bob's moments with pictures (8 posts of 6 photos)
# and an album of animated GIFs (3 posts of 4), alice posting photos through the compose page and
# the file dialog, then VIEW_MINUTES (6) of scrolling her feed up and down and stepping through
# pictures in the viewer. The two programs are the two-app test's (each on an X server of its own,
# generated camera and microphone); e2e_session_memory drives them with real input and prints
# VmRSS, RssAnon, RssFile and VmHWM of alice's program.
#
#   MIVORA_TARGETS="e2e_session_memory" ./dev build
#   ./dev session bench/session_memory_media.sh [BUILD_DIR]
#
# The anonymous memory levels off within what the app's caches may hold: decoded pictures 500 /
# 200 MiB (PictureCache), Qt's pixmap cache 64 MiB; what lies above that and keeps growing from
# minute to minute is a fault to find (KX_GRAB_DIR=folder keeps a picture of the end).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
# QtTest ends a test function after 5 minutes unless told otherwise.
export QTEST_FUNCTION_TIMEOUT=7200000
export QT_MEDIA_BACKEND=ffmpeg QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="${QT_LOGGING_RULES:-qt.multimedia*=false}"
exec "$build/tests/bin/e2e_session_memory" SessionMemoryRun -maxwarnings 0 longSession
