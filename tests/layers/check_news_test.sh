#!/usr/bin/env bash
# The check of the domains' direction on a copy of the app: clean it passes; a data domain that
# calls a view-facing one, or includes its header, makes it fail and name the file; a file that
# keeps fewer old offences than listed asks for the lower figure.
set -u
top="${1:?source directory}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
check="$top/tools/check_news"

source "$top/tests/support/planted.sh"
fresh() { fresh_chat; }

fresh
expect_pass "the unchanged copy was refused"

# file | line to append | what the report must name
cases=(
  'chat/people.cpp|void f(qz::HomeCore& s) { s.nav().showTab(1); }|app/chat/people.cpp'
  'chat/home_reload_cleanup.cpp|void f(qz::HomeCore& s) { s.sidePages(); }|app/chat/home_reload_cleanup.cpp'
  'chat/groups.h|#include "chat/chat_list_rows.h"|app/chat/groups.h'
  'chat/home_account_standing.cpp|#include "chat/message_menus.h"|app/chat/home_account_standing.cpp'
  'chat/channels_nav.cpp|void f(qz::HomeCore& s) { s.bindings(); }|app/chat/channels_nav.cpp'
  'chat/channels_posts.cpp|void f(qz::HomeCore& s) { s.channelPages(); }|app/chat/channels_posts.cpp'
  'chat/channels.h|#include "chat/channel_pages.h"|app/chat/channels.h'
  'chat/inbound.cpp|void f(qz::HomeCore& s) { s.composer(); }|app/chat/inbound.cpp'
)
plant_cases '%s' "${cases[@]}"

# A view-facing domain may call the others.
fresh
printf '%s\n' 'void f(qz::HomeCore& s) { s.nav(); s.people(); }' >>"$work/app/chat/side_pages.cpp"
expect_pass "a view-facing domain was refused"

# Old offences listed in KNOWN: a file may keep that many, no more, and once fewer remain the
# check asks for the lower figure. Planted in a copy of the check with two listed for people.cpp.
fresh
mkdir -p "$work/tools"
sed 's|^KNOWN = {.*|KNOWN = {"app/chat/people.cpp": 2}|' "$check" >"$work/tools/check_news"
listed=(python3 "$work/tools/check_news" "$work")
offence='void f(qz::HomeCore& s) { s.nav(); }'
printf '%s\n%s\n' "$offence" "$offence" >>"$work/app/chat/people.cpp"
if ! "${listed[@]}" >"$work/out" 2>&1; then
  echo "FAIL: the listed offences were refused:"; cat "$work/out"; fails=1
fi
printf '%s\n' "$offence" >>"$work/app/chat/people.cpp"
if "${listed[@]}" >"$work/out" 2>&1 || ! grep -qF "app/chat/people.cpp" "$work/out"; then
  echo "FAIL: an offence beyond the listed ones was not caught:"; cat "$work/out"; fails=1
fi
fresh
printf '%s\n' "$offence" >>"$work/app/chat/people.cpp"
if "${listed[@]}" >"$work/out" 2>&1 || ! grep -q "lower KNOWN" "$work/out"; then
  echo "FAIL: a lower count of old offences was not asked for:"; cat "$work/out"; fails=1
fi

exit $fails
