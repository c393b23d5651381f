#!/usr/bin/env bash
# The layering check on a copy of the app: clean it passes; each planted dependency against the
# layers (an upward include, an include across one layer, an upward CMake link, an include of a
# folder the library does not link, a relative include of any of these, a header of the source tree
# outside the app) makes it fail and name the file.
set -u
top="${1:?source directory}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
check="$top/tools/check_layers"

fresh() {
  rm -rf "$work/app"
  cp -r "$top/app" "$work/app"
}
# The rest of the tree, as far as the plants name it.
mkdir -p "$work/host/runner"
touch "$work/host/runner/shell.h"
source "$top/tests/support/planted.sh"

fresh
expect_pass "the unchanged copy was refused"

# file | line to append | what the report must name
cases=(
  'base/l10n.cpp|#include "shell/main.h"|app/base/l10n.cpp'
  'server/endpoints.cpp|#include "kit/kx_style.h"|app/server/endpoints.cpp'
  'kit/qz_logo.cpp|#include "gateway/im_gateway.h"|app/kit/qz_logo.cpp'
  'account/app_lock.h|#include <home/home_page.h>|app/account/app_lock.h'
  'server/CMakeLists.txt|target_link_libraries(mivora_server PUBLIC mivora_bridge)|app/server/CMakeLists.txt'
  # the account's data side reaching its view-facing side
  'chat/inbound.cpp|#include "front/navigation.h"|app/chat/inbound.cpp'
  'chat/channels.h|#include "front/side_pages.h"|app/chat/channels.h'
  'chat/CMakeLists.txt|target_link_libraries(mivora_chat PUBLIC mivora_front)|app/chat/CMakeLists.txt'
  # a lower layer the library does not link: its include folders do not reach it either
  'bridge/album_sheet.cpp|#include "gateway/im_gateway.h"|app/bridge/album_sheet.cpp'
  # the data side and what it links reaching widgets: the kit, a Qt Widgets header or link, the views
  # of the layers below it
  'chat/inbound.cpp|#include "kit/kx_style.h"|app/chat/inbound.cpp'
  'account/app_lock.cpp|#include <QtWidgets/QWidget>|app/account/app_lock.cpp'
  'chat/CMakeLists.txt|target_link_libraries(mivora_chat PUBLIC mivora_kit)|app/chat/CMakeLists.txt'
  'bridge/CMakeLists.txt|target_link_libraries(mivora_bridge PUBLIC Qt6::Widgets)|app/bridge/CMakeLists.txt'
  'chat/people.cpp|#include "accountviews/lock_screen.h"|app/chat/people.cpp'
  'account/app_lock.cpp|#include "bridgeviews/pick_views.h"|app/account/app_lock.cpp'
  # the data side's writable chats, read above it
  'front/navigation.cpp|#include "chat/model_edit.h"|app/front/navigation.cpp'
  'front/navigation.cpp|#include "../chat/model_edit.h"|app/front/navigation.cpp'
  # a relative include is read beside its file: a data-side header reaching the view-facing side is
  # refused in the header itself, whoever includes it; likewise across a layer
  'chat/inbound.h|#include "../front/navigation.h"|app/chat/inbound.h'
  'conversation/timeline.h|#include "../media/files.h"|app/conversation/timeline.h'
  'chat/read_cursors.h|#include "../kit/kx_style.h"|app/chat/read_cursors.h'
  # the source tree outside the app, relative or plain
  'chat/inbound.cpp|#include "../../host/runner/shell.h"|app/chat/inbound.cpp:'
  'server/endpoints.cpp|#include "../../devserver/geo_api.h"|devserver/geo_api.h'
  'chat/read_cursors.h|#include "../../tests/support/picture_bombs.h"|tests/support/picture_bombs.h'
  'base/l10n.cpp|#include "host/runner/shell.h"|app/base/l10n.cpp'
  'base/l10n.cpp|#include "../../../elsewhere.h"|out of the source tree'
)
plant_cases '%s' "${cases[@]}"

# A relative include of a folder the library links, and of the engine, is the library's to read.
fresh
printf '#include "../base/l10n.h"\n#include "../../engine/clock.h"\n' >>"$work/app/chat/inbound.cpp"
expect_pass "a relative include of a linked folder was refused"

# A new folder must be given its layer.
fresh
mkdir "$work/app/extras" && touch "$work/app/extras/x.cpp"
if "$top/tools/check_layers" "$work" >/dev/null 2>&1; then echo "FAIL: a folder in no layer passed"; fails=1; fi

[ "$fails" = 0 ] && echo "check_layers: every planted dependency was caught"
exit "$fails"
