#!/usr/bin/env bash
# The translation check on a copy of the app and its tables: clean it passes; each planted fault
# (a Chinese text in a table that reaches L() later, one passed to L() at once, an English entry
# that is its Chinese source) makes it fail and name the place; texts marked as not shown, Chinese
# in comments and punctuation alone pass.
set -u
top="${1:?source directory}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
check="$top/tools/check_l10n"

fresh() {
  rm -rf "$work/app" "$work/translations"
  cp -r "$top/app" "$work/app"
  cp -r "$top/translations" "$work/translations"
}
source "$top/tests/support/planted.sh"

fresh
expect_pass "the unchanged copy was refused"

# file | lines to append | what the report must name
caught=(
  'server/friendly_error.cpp|namespace { const struct { const char* key; const char* text; } kMore[] = {{"NewError", "这是一条新的错误"}}; }|app/server/friendly_error.cpp:'
  'server/friendly_error.cpp|static const char* const kWords[] = {"第一句", "第二句"};|第二句'
  'kit/kx_style.cpp|static QString more() { return L(QStringLiteral("这是一条新的提示")); }|app/kit/kx_style.cpp:'
  'kit/kx_style.cpp|static QString more() { return L(u"拼起来的" "一句话"); }|拼起来的一句话'
  'home/list_pane.cpp|static const QStringList kRows = {QStringLiteral("确定"), // untranslated: not this line\n    QStringLiteral("这一行没有标记")};|这一行没有标记'
)
plant_cases '%b' "${caught[@]}"

# An English entry that is its Chinese source.
fresh
sed -i 's|<source>文件已过期</source><translation>[^<]*</translation>|<source>文件已过期</source><translation>文件已过期</translation>|' "$work/translations/mivora_en.ts"
if "$top/tools/check_l10n" "$work" >"$work/out" 2>&1; then
  echo "FAIL: an English entry equal to its source passed"; fails=1
elif ! grep -qF 'translations/mivora_en.ts:' "$work/out" || ! grep -qF '文件已过期' "$work/out"; then
  echo "FAIL: caught, but the report does not name the entry:"; cat "$work/out"; fails=1
fi

# A text one table lacks.
fresh
sed -i '/<source>文件已过期<\/source>/d' "$work/translations/mivora_ja.ts"
if "$top/tools/check_l10n" "$work" >"$work/out" 2>&1; then
  echo "FAIL: a text the Japanese table lacks passed"; fails=1
elif ! grep -q 'friendly_error.cpp:.*文件已过期.*mivora_ja.ts' "$work/out"; then
  echo "FAIL: caught, but the report does not name the text and table:"; cat "$work/out"; fails=1
fi

# What is no text passes.
passed=(
  'static QString pattern() { return QStringLiteral("（「%1」）"); }'
  '// 注释里的中文不是要显示的文字\n/* 这一段也不是 */'
  'static const QString kForm = QStringLiteral("新的格式「%s」"); // untranslated: matched in stored text'
  '// untranslated: the forms of every language, matched in pasted text\nstatic const QStringList kForms = {\n    QStringLiteral("第一种"),\n    QStringLiteral("第二種")};'
  'static const char kQuote = '"'"'"'"'"'; static const char* kText = "确定";'
)
for line in "${passed[@]}"; do
  fresh
  printf '%b\n' "$line" >>"$work/app/kit/kx_style.cpp"
  if ! "$top/tools/check_l10n" "$work" >"$work/out" 2>&1; then
    echo "FAIL: refused what is no new text: $line"; cat "$work/out"; fails=1
  fi
done

[ "$fails" = 0 ] && echo "check_l10n: every planted fault was caught"
exit "$fails"
