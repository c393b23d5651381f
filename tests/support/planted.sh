# The frame the checks' own tests share: each sources this after setting top, work, check (the
# check's path) and its fresh (which sets the copy under $work back), then plants faults in the copy.
fails=0

# fresh_chat: $work/app holds a fresh copy of app/chat and app/front alone (the account's data and
# view-facing sides, all the domain checks read); a check's test that needs no more can take it as
# its fresh.
fresh_chat() {
  rm -rf "$work/app"
  mkdir -p "$work/app"
  cp -r "$top/app/chat" "$work/app/chat"
  cp -r "$top/app/front" "$work/app/front"
}

# expect_pass WHAT: the check must take the copy as it stands.
expect_pass() {
  if ! "$check" "$work" >"$work/out" 2>&1; then echo "FAIL: $1:"; cat "$work/out"; fails=1; fi
}

# expect_caught WHAT NAME: the check must refuse the copy, and its report must name NAME.
expect_caught() {
  if "$check" "$work" >"$work/out" 2>&1; then
    echo "FAIL: not caught: $1"; fails=1
  elif ! grep -qF -- "$2" "$work/out"; then
    echo "FAIL: caught, but the report does not name $2:"; cat "$work/out"; fails=1
  fi
}

# plant_cases FORMAT 'file|line|name'...: on a fresh copy each line, written with printf FORMAT,
# is appended to app/<file> and must be caught and named.
plant_cases() {
  local fmt="$1" c file line expect
  shift
  for c in "$@"; do
    IFS='|' read -r file line expect <<<"$c"
    fresh
    # shellcheck disable=SC2059
    printf "$fmt\n" "$line" >>"$work/app/$file"
    expect_caught "$line in $file" "$expect"
  done
}
