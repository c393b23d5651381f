#!/usr/bin/env bash
# The build's check of what each object read (tools/check_deps), on compiles of a small source tree:
# the include routes that get past include folders (a relative path, a macro, a .inc or .hpp file,
# a lower folder's header that reaches up), a header of the tree outside the app (the host, the
# backend, the tests, the engine unless linked) and a Qt Widgets header in a widget-free folder must
# fail the compile, delete the object and name the chain of includes; a clean compile keeps its
# object.
set -u
top="${1:?source directory}"
cxx="${2:?C++ compiler}"
python="${3:-python3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fails=0

# The source tree under src/ (its app/ beside host/, devserver/, tests/, engine/ and a build folder);
# the include folders and Qt's stand-in lie outside it, as the system's headers do.
src="$work/src"
app="$src/app"
mkdir -p "$app/chat" "$app/front" "$app/base" "$work/inc/chat" "$work/inc/base" "$work/qt/QtWidgets" \
  "$src/host/runner" "$src/devserver" "$src/tests/support" "$src/engine" "$src/build/gen"
# The include folders as the build makes them: one link per folder the library may use.
ln -s "$app/chat" "$work/inc/chat/chat"
ln -s "$app/base" "$work/inc/base/base"
printf '#pragma once\ninline int navigation() { return 1; }\n' >"$app/front/navigation.h"
printf '#pragma once\ninline int homeCore() { return 2; }\n' >"$app/front/home_core.h"
printf '#pragma once\ninline int l10n() { return 3; }\n' >"$app/base/l10n.h"
printf '#pragma once\n#include "../front/navigation.h"\n' >"$app/base/reaches_up.h"
printf '#pragma once\n#include "chat/inner.h"\n' >"$app/chat/outer.h"
printf '#pragma once\n#include "../front/home_core.h"\n' >"$app/chat/inner.h"
printf '#include "../front/navigation.h"\n' >"$app/chat/planted.inc"
printf '#pragma once\n#include "../front/home_core.h"\n' >"$app/chat/planted.hpp"
printf '#pragma once\nclass QWidget {};\n' >"$work/qt/QtWidgets/QWidget"
printf '#pragma once\ninline int shell() { return 4; }\n' >"$src/host/runner/shell.h"
printf '#pragma once\ninline int backend() { return 5; }\n' >"$src/devserver/geo_api.h"
printf '#pragma once\ninline int fixture() { return 6; }\n' >"$src/tests/support/fixture.h"
printf '#pragma once\ninline int clockNow() { return 7; }\n' >"$src/engine/clock.h"
printf '#pragma once\ninline int generated() { return 8; }\n' >"$src/build/gen/moc_x.h"
printf '#pragma once\n#include "../../host/runner/shell.h"\n' >"$app/chat/reaches_host.h"

# compile NAME SOURCE [OPTION...]: app/chat/NAME.cpp holds SOURCE (\n for new lines); it is compiled
# through the check as the chat library's, into $work/NAME.o. The check's status, and its report in
# $work/out.
compile() {
  local name="$1" text="$2"
  shift 2
  printf '%b\n' "$text" >"$app/chat/$name.cpp"
  (cd "$work" && "$python" "$top/tools/check_deps" --app="$app" --own=chat --may=base --build="$src/build" "$@" \
    "$cxx" -std=c++20 -I"$work/inc/chat" -I"$work/inc/base" -isystem "$work/qt/QtWidgets" -I"$src/engine" \
    -MD -MT "$name.o" -MF "$name.o.d" -o "$name.o" -c "$app/chat/$name.cpp") >"$work/out" 2>&1
}

# name | source | option for the check ('-' for none) | what the report must name (all of them, ';' apart)
cases=(
  'relative|#include "../front/navigation.h"|-|app/chat/relative.cpp: error: includes app/chat/../front/navigation.h;app/front/navigation.h is in app/front/, which chat does not link'
  'macro|#define H "../front/home_core.h"\n#include H|-|app/front/home_core.h is in app/front/'
  'inc|#include "planted.inc"|-|app/chat/planted.inc: error: includes app/chat/../front/navigation.h;-> app/chat/planted.inc'
  'hpp|#include "chat/planted.hpp"|-|app/front/home_core.h is in app/front/'
  'chain|#include "chat/outer.h"|-|-> app/chat/inner.h;-> app/chat/outer.h;app/front/home_core.h is in app/front/'
  'lower_reaches_up|#include "base/reaches_up.h"|-|app/base/reaches_up.h: error: includes app/base/../front/navigation.h'
  'widgets|#include <QWidget>\nvoid planted() { QWidget w; }|--no-widgets=WIDGETS|app/chat/widgets.cpp: error: includes qt/QtWidgets/QWidget: a Qt Widgets header, and chat is widget-free'
  # the source tree outside the app, whatever the library links
  'host|#include "../../host/runner/shell.h"|-|app/chat/host.cpp: error: includes app/chat/../../host/runner/shell.h;host/runner/shell.h is in host/, outside the app'"'"'s folders'
  'devserver|#include "../../devserver/geo_api.h"|-|devserver/geo_api.h is in devserver/, outside the app'"'"'s folders'
  'tests|#include "../../tests/support/fixture.h"|-|tests/support/fixture.h is in tests/, outside the app'"'"'s folders'
  'header_reaches_host|#include "chat/reaches_host.h"|-|app/chat/reaches_host.h: error: includes app/chat/../../host/runner/shell.h;-> app/chat/reaches_host.h;host/runner/shell.h is in host/'
  'engine_unlinked|#include "clock.h"|-|engine/clock.h is the engine'"'"'s, which chat does not link'
)
for c in "${cases[@]}"; do
  IFS='|' read -r name text option expect <<<"$c"
  opts=()
  [ "$option" = - ] || opts+=("${option//WIDGETS/$work/qt/QtWidgets}")
  if compile "$name" "$text" "${opts[@]}"; then
    echo "FAIL: $name: not refused"; cat "$work/out"; fails=1; continue
  fi
  if [ -e "$work/$name.o" ]; then echo "FAIL: $name: refused, but the object was kept"; fails=1; fi
  IFS=';' read -ra needles <<<"$expect"
  for needle in "${needles[@]}"; do
    # The report names paths without the tree's own prefix.
    if ! grep -qF -- "$needle" <(sed "s|$src/||g; s|$work/||g" "$work/out"); then
      echo "FAIL: $name: the report does not name '$needle':"; cat "$work/out"; fails=1
    fi
  done
done

# A compile that asks for no depfile is checked all the same (the check asks for one of its own).
printf '#include "../front/navigation.h"\n' >"$app/chat/no_depfile.cpp"
if (cd "$work" && "$python" "$top/tools/check_deps" --app="$app" --own=chat --may=base \
    "$cxx" -std=c++20 -o no_depfile.o -c "$app/chat/no_depfile.cpp") >"$work/out" 2>&1; then
  echo "FAIL: a compile without a depfile was not checked"; fails=1
elif ! grep -qF "app/front/navigation.h is in app/front/" "$work/out" || [ -e "$work/no_depfile.o" ]; then
  echo "FAIL: a compile without a depfile was refused, but not named or its object kept:"; cat "$work/out"; fails=1
fi

# What is allowed compiles and keeps its object: the library's own and linked folders, and Qt
# Widgets where the library is not marked widget-free.
if ! compile clean '#include "chat/outer.h"\n#include "base/l10n.h"\n#include "clock.h"\n#include "../../build/gen/moc_x.h"' \
    --may=base,front --engine="$src/engine"; then
  echo "FAIL: a clean compile was refused:"; cat "$work/out"; fails=1
elif [ ! -e "$work/clean.o" ]; then
  echo "FAIL: a clean compile lost its object"; fails=1
fi
if ! compile widgets_allowed '#include <QWidget>'; then
  echo "FAIL: Qt Widgets refused in a library not marked widget-free:"; cat "$work/out"; fails=1
fi
# The compiler's own failure stays its own: its status and message, no report of the check.
if compile broken 'int broken() { return undeclared; }'; then
  echo "FAIL: a failed compile passed"; fails=1
elif grep -q "check_deps" "$work/out" || ! grep -q "undeclared" "$work/out"; then
  echo "FAIL: a failed compile was reported as the check's:"; cat "$work/out"; fails=1
fi

[ "$fails" = 0 ] && echo "check_deps: every planted include was refused and named"
exit "$fails"
