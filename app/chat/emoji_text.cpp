/*
 * Turns built-in glyph strings into the picker's lists, splits text into plain and emoji runs on
 * top of kxEmojiSpans, and keeps the recent list. The table and the defaults are built on first
 * use, then shared by reference. A pick runs from rememberPickedEmoji through pickedRecentEmoji
 * into the shared memory, and from there to LocalStore.
 */
#include "emoji_text.h"

#include "server/local_store.h"

namespace qz {

namespace {

// Glyphs separated by blanks; the one joined sequence is written with its joiner spelt out.
struct CategorySource {
    const char* name;
    // Adjacent literals join into one string, so a row followed by another must end in a blank;
    // without it the last glyph of one row and the first of the next would become a single entry.
    const char* glyphs;
};
const CategorySource kCategories[] = {
    {"笑脸",
     "😀 😃 😄 😁 😆 😅 🤣 😂 🙂 😉 😊 😇 🥰 😍 🤩 😘 😗 😚 😙 🥲 "
     "😋 😛 😜 🤪 😝 🤑 🤗 🤭 🫢 🫣 🤫 🤔 🫡 🤐 🤨 😐 😑 😶 🫥 😏 "
     "😒 🙄 😬 \U0001F62E\u200D\U0001F4A8 🤥 😌 😔 😪 🤤 😴 😷 🤒 🤕 🤢 🤮 🥵 🥶 🥴 😵 🤯 "
     "🤠 🥳 🥸 😎 🤓 🧐 😕 🫤 😟 🙁 😮 😯 😲 😳 🥺 🥹 😦 😧 😨 😰 "
     "😥 😢 😭 😱 😖 😣 😞 😓 😩 😫 🥱 😤 😡 😠 🤬 😈 👿 💀 ☠️ 💩"},
    {"手势",
     "👍 👎 👌 ✌️ 🤞 🫰 🤟 🤘 🤙 👈 👉 👆 👇 ☝️ ✋ 🤚 🖐️ 🖖 👋 🤝 "
     "👏 🙌 🫶 🙏 💪 ✍️"},
    {"心",
     "❤️ 🧡 💛 💚 💙 💜 🖤 🤍 🤎 💔 ❣️ 💕 💞 💓 💗 💖 💘 💝 💟"},
    {"动物",
     "🐶 🐱 🐭 🐹 🐰 🦊 🐻 🐼 🐨 🐯 🦁 🐮 🐷 🐸 🐵 🐔 🐧 🐦 🦄 🐝 "
     "🦋"},
    {"食物",
     "🍎 🍊 🍋 🍌 🍉 🍇 🍓 🍒 🍑 🥝 🍅 🥑 🌽 🍔 🍟 🍕 🍜 🍣 🍰 ☕ "
     "🍺"},
    {"活动",
     "⚽ 🏀 🏈 ⚾ 🎾 🏐 🎱 🏓 🏸 🥊 🎯 🎮 🎲 🎵 🎤 🎧 🎁 🎉 🎊 🏆"},
    {"旅行",
     "🚗 🚕 🚌 🚎 🏎️ 🚓 🚑 🚒 ✈️ 🚀 ⛵ 🏠 🏢 ⛰️ 🌋 🏖️ 🌃 🌅 🌈 ⭐"},
    {"物品",
     "⌚ 📱 💻 ⌨️ 📷 🎥 📞 💡 📎 📁 📅 📌 ✏️ 📝 📚 🔑 🔒 💰 💳 ✉️"},
    {"符号",
     "✅ ❌ ⚠️ ❓ ❗ 💯 🔥 ✨ 💤 💬 👁️ ♻️ 🔴 🟠 🟡 🟢 🔵 🟣 ⚫ ⚪"},
};

} // namespace

const QList<EmojiCategory>& emojiTable() {
    static const QList<EmojiCategory> table = [] {
        QList<EmojiCategory> t;
        // Splitting at blanks keeps a glyph made of several code points whole, because its joiner
        // or variation selector is not a blank.
        for (const CategorySource& c : kCategories)
            t << EmojiCategory{QString::fromUtf8(c.name), QString::fromUtf8(c.glyphs).split(u' ', Qt::SkipEmptyParts)};
        return t;
    }();
    return table;
}

const QStringList& defaultRecentEmoji() {
    static const QStringList list =
        QString::fromUtf8("\U0001F602 \u2764\uFE0F \U0001F44D \U0001F60A \U0001F62D \U0001F64F \U0001F525 \U0001F389")
            .split(u' ');
    return list;
}

// The kit's runs hold the rule; a text without emoji comes back as one plain span at once.
bool hasEmoji(QStringView text) {
    // Empty text leaves here, before constFirst, which needs a list with at least one span.
    if (text.isEmpty()) return false;
    const QList<KxSpan> spans = kxEmojiSpans(text.toString(), QTextCharFormat());
    // Two or more spans already mean an emoji was found; a single span may still be all emoji, so
    // its flag decides.
    return spans.size() > 1 || spans.constFirst().emoji;
}

QList<KxSpan> emojiSpans(const QString& text, const QTextCharFormat& style) {
    if (text.isEmpty()) return {KxSpan::plain(text, style)};
    QList<KxSpan> spans = kxEmojiSpans(text, style);
    // Plain runs keep the style they were split with; emoji runs have theirs replaced.
    for (KxSpan& s : spans)
        if (s.emoji) s.style = emojiGlyphStyle(style);
    return spans;
}

QString emojiFamily() { return QStringLiteral("Segoe UI Emoji"); }

QStringList emojiFamilies() {
    return {emojiFamily(), QStringLiteral("Apple Color Emoji"), QStringLiteral("Noto Color Emoji"),
            QStringLiteral("Segoe UI Emoji")};
}

QTextCharFormat emojiGlyphStyle(const QTextCharFormat& style) {
    QTextCharFormat out;
    // Properties are copied only where the given style sets them, so an unset one stays unset.
    for (int p : {int(QTextFormat::ForegroundBrush), int(QTextFormat::FontPointSize), int(QTextFormat::FontPixelSize),
                  int(QTextFormat::FontSizeAdjustment), int(QTextFormat::FontWeight), int(QTextFormat::LineHeight),
                  int(QTextFormat::LineHeightType), int(QTextFormat::TextUnderlineStyle),
                  int(QTextFormat::FontUnderline), int(QTextFormat::FontOverline), int(QTextFormat::FontStrikeOut),
                  int(QTextFormat::TextUnderlineColor)})
        if (style.hasProperty(p)) out.setProperty(p, style.property(p));
    // Not carried over: a surrounding italic or letter spacing must not reach the glyphs.
    out.setFontItalic(false);
    out.setFontFamilies(emojiFamilies());
    return out;
}

QStringList pickedRecentEmoji(const QString& glyph, const QStringList& before) {
    // The defaults count as earlier picks: a first pick from outside the eight gives nine entries,
    // while picking one of the eight moves it to the front and leaves eight.
    const QStringList& base = before.isEmpty() ? defaultRecentEmoji() : before;
    QStringList out{glyph};
    for (const QString& g : base)
        if (g != glyph) out << g;
    // The tail goes first: a new glyph on a full list makes 33, and the one picked longest ago is
    // dropped.
    if (out.size() > kRecentEmojiMax) out.resize(kRecentEmojiMax);
    return out;
}

QStringList& recentEmojiMemory() {
    static QStringList memory;
    return memory;
}

void rememberPickedEmoji(const QString& glyph) {
    QStringList& memory = recentEmojiMemory();
    memory = pickedRecentEmoji(glyph, memory);
    LocalStore::saveRecentEmoji(memory);
}

} // namespace qz
