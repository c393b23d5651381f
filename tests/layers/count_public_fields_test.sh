#!/usr/bin/env bash
# The count of public fields on a copy of the account's two sides: clean it passes; a public field
# planted in the chat model, a chat (Thread), the channels' state, a data domain or a view-facing one makes it fail
# and name the class.
set -u
top="${1:?source directory}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
check="$top/tools/count_public_fields"

source "$top/tests/support/planted.sh"
fresh() { fresh_chat; }

fresh
expect_pass "the unchanged copy was refused"

# header | the class's opening | what the report must name (its count, then the class)
cases=(
  'chat/chat_model.h|class ChatModel {|1  ChatModel'
  'chat/thread.h|class Thread {|1  Thread'
  'chat/channel_state.h|class ChannelState {|1  ChannelState'
  'chat/inbound.h|class Inbound : public QObject {|1  Inbound'
  'front/navigation.h|class Navigation : public QObject {|1  Navigation'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file head name <<<"$c"
  fresh
  python3 - "$work/app/$file" "$head" <<'PY'
import sys
path, head = sys.argv[1], sys.argv[2]
text = open(path).read()
at = text.index("public:", text.index(head)) + len("public:")
open(path, "w").write(text[:at] + "\n    int planted = 0;" + text[at:])
PY
  expect_caught "a public field in $file" "$name"
done

[ "$fails" = 0 ] && echo "count_public_fields: every planted field was caught"
exit "$fails"
