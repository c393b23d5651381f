#!/usr/bin/env bash
# The layering check on a copy of the app: clean it passes; each planted dependency against the
# layers (an upward include, an include across one layer, an upward CMake link) makes it fail and
# name the file.
set -u
top="${1:?source directory}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fails=0

fresh() {
  rm -rf "$work/app"
  cp -r "$top/app" "$work/app"
}

fresh
if ! "$top/tools/check_layers" "$work" >"$work/out" 2>&1; then
  echo "FAIL: the unchanged copy was refused:"; cat "$work/out"; fails=1
fi

# file | line to append | what the report must name
cases=(
  'base/l10n.cpp|#include "shell/main.h"|app/base/l10n.cpp'
  'server/endpoints.cpp|#include "kit/kx_style.h"|app/server/endpoints.cpp'
  'kit/qz_logo.cpp|#include "gateway/im_gateway.h"|app/kit/qz_logo.cpp'
  'account/app_lock.h|#include <home/home_page.h>|app/account/app_lock.h'
  'server/CMakeLists.txt|target_link_libraries(mivora_server PUBLIC mivora_bridge)|app/server/CMakeLists.txt'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file line expect <<<"$c"
  fresh
  printf '%s\n' "$line" >>"$work/app/$file"
  if "$top/tools/check_layers" "$work" >"$work/out" 2>&1; then
    echo "FAIL: not caught: $line in $file"; fails=1
  elif ! grep -q "$expect" "$work/out"; then
    echo "FAIL: caught, but the report does not name $expect:"; cat "$work/out"; fails=1
  fi
done

# A new folder must be given its layer.
fresh
mkdir "$work/app/extras" && touch "$work/app/extras/x.cpp"
if "$top/tools/check_layers" "$work" >/dev/null 2>&1; then echo "FAIL: a folder in no layer passed"; fails=1; fi

[ "$fails" = 0 ] && echo "check_layers: every planted dependency was caught"
exit "$fails"
