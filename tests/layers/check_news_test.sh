#!/usr/bin/env bash
# The check of the domains' direction on a copy of the app: clean it passes; a data domain that
# calls a view-facing one, or includes its header, makes it fail and name the file; a file that
# keeps fewer old offences than listed asks for the lower figure.
set -u
top="${1:?source directory}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
check="$top/tools/check_news"

fresh() {
  rm -rf "$work/app"
  mkdir -p "$work/app"
  cp -r "$top/app/chat" "$work/app/chat"
}
source "$top/tests/support/planted.sh"

fresh
expect_pass "the unchanged copy was refused"

# file | line to append | what the report must name
cases=(
  'chat/people.cpp|void f(qz::HomeCore& s) { s.nav().showTab(1); }|app/chat/people.cpp'
  'chat/home_reload_cleanup.cpp|void f(qz::HomeCore& s) { s.sidePages(); }|app/chat/home_reload_cleanup.cpp'
  'chat/groups.h|#include "chat/chat_list_rows.h"|app/chat/groups.h'
  'chat/home_account_standing.cpp|#include "chat/message_menus.h"|app/chat/home_account_standing.cpp'
  'chat/channels_nav.cpp|void f(qz::HomeCore& s) { s.bindings(); }|app/chat/channels_nav.cpp'
)
plant_cases '%s' "${cases[@]}"

# A view-facing domain may call the others.
fresh
printf '%s\n' 'void f(qz::HomeCore& s) { s.nav(); s.people(); }' >>"$work/app/chat/side_pages.cpp"
expect_pass "a view-facing domain was refused"

# An old offence gone: the check asks for the lower figure.
fresh
sed -i '0,/nav()/s//navigation()/' "$work/app/chat/channels_nav.cpp"
if "$top/tools/check_news" "$work" >"$work/out" 2>&1 || ! grep -q "lower KNOWN" "$work/out"; then
  echo "FAIL: a lower count of old offences was not asked for:"; cat "$work/out"; fails=1
fi

exit $fails
