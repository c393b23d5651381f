/*
 * Turns a colour's meaning into a concrete QColor: a Pair holds the dark and the light value, and
 * Kx::darkOf chooses between them for the object asked about. Themed colours are not cached, so
 * code that paints must ask again after KxTheme::changed. The avatar functions map a text to a
 * position in one fixed colour list, and the font functions convert between logical pixels and
 * points by the primary screen's DPI.
 */
#include "base/kx_palette.h"

#include "base/l10n.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QVariant>
#include <iterator>

namespace qz {

namespace {

// Theme-dependent colours: {dark, light}.
struct Pair {
    QRgb dark;
    QRgb light;
    // fromRgba keeps the alpha byte, which QColor's plain QRgb constructor ignores. kLine needs
    // it: its dark value is white at 0x14, 20 of 255, or about 8 %.
    QColor of(const QObject* w) const { return QColor::fromRgba(Kx::darkOf(w) ? dark : light); }
};
constexpr Pair kInk{0xFFF2F4F5, 0xFF222222};
constexpr Pair kSub{0xFF708499, 0xFF707579};
constexpr Pair kSurface{0xFF17212B, 0xFFFFFFFF};
constexpr Pair kLine{0x14FFFFFF, 0xFFE6E6E6};
constexpr Pair kField{0xFF242F3D, 0xFFF0F2F5};
constexpr Pair kPick{0xFF2B5278, 0xFFE8F4FD};
constexpr Pair kHover{0xFF202B36, 0xFFF4F4F5};
constexpr Pair kRaised{KxRgb::raisedCardDark, KxRgb::raisedCardLight};
constexpr Pair kOwnBubble{KxRgb::ownBubbleDark, KxRgb::ownBubbleLight};
constexpr Pair kOtherBubble{KxRgb::otherBubbleDark, KxRgb::otherBubbleLight};
constexpr Pair kWallpaper{KxRgb::wallpaperDark, KxRgb::wallpaperLight};

// The order matters, since colours are chosen by position; moving an entry recolours existing
// avatars. The 7 is repeated as the divisor in avatarIndex and must change with it.
constexpr QRgb kAvatarRgb[7] = {0xFFE17076, 0xFFFAA774, 0xFFA695E7, 0xFF7BC862, 0xFF6EC9CB, 0xFF65AADD, 0xFFEE7AAE};

} // namespace

// ---- theme and palette --------------------------------------------------------------------------

KxTheme* KxTheme::instance() {
    // Made on first use as a child of the application object and deleted with it. The static
    // pointer is not reset, so calls belong within the application's life.
    static KxTheme* theme = new KxTheme(QCoreApplication::instance());
    return theme;
}

// Setting the same value again emits nothing. The flag changes before the signal, so slots that
// call dark() read the new value.
void KxTheme::setDark(bool dark) {
    if (dark_ == dark) return;
    dark_ = dark;
    Q_EMIT changed(dark);
}

// The nearest pin wins, starting with the object itself. A property set to false is still valid
// and pins light; only an unset one lets the walk go on. A null context goes straight to the
// theme.
bool Kx::darkOf(const QObject* context) {
    for (const QObject* o = context; o; o = o->parent()) {
        const QVariant v = o->property(kDarkProperty);
        if (v.isValid()) return v.toBool();
    }
    return KxTheme::instance()->dark();
}

QColor Kx::ink(const QObject* c) { return kInk.of(c); }
QColor Kx::sub(const QObject* c) { return kSub.of(c); }
QColor Kx::surface(const QObject* c) { return kSurface.of(c); }
QColor Kx::line(const QObject* c) { return kLine.of(c); }
QColor Kx::field(const QObject* c) { return kField.of(c); }
QColor Kx::pick(const QObject* c) { return kPick.of(c); }
QColor Kx::hover(const QObject* c) { return kHover.of(c); }
QColor Kx::raisedCard(const QObject* c) { return kRaised.of(c); }
QColor Kx::ownBubble(const QObject* c) { return kOwnBubble.of(c); }
QColor Kx::otherBubble(const QObject* c) { return kOtherBubble.of(c); }
QColor Kx::wallpaper(const QObject* c) { return kWallpaper.of(c); }

const QList<QColor>& Kx::avatarColors() {
    static const QList<QColor> colors = [] {
        QList<QColor> l;
        for (QRgb c : kAvatarRgb) l << QColor::fromRgba(c);
        return l;
    }();
    return colors;
}

// Taking the remainder at each step keeps h between 0 and 6, so a long name cannot overflow it.
// For "AB": 65 % 7 = 2, then (2 + 66) % 7 = 5. An empty name gives 0.
int Kx::avatarIndex(const QString& name) {
    int h = 0;
    for (QChar c : name) h = (h + c.unicode()) % 7;
    return h;
}

QColor Kx::avatarColor(const QString& name) { return avatarColors().at(avatarIndex(name)); }

// A choice outside 0 to 6, such as -1, falls back to the ID, so the result is a valid position in
// avatarColors().
int Kx::groupColorIndex(int chosen, const QString& groupID) {
    return chosen >= 0 && chosen < int(std::size(kAvatarRgb)) ? chosen : avatarIndex(groupID);
}

QString Kx::initial(const QString& name) {
    const QString t = name.trimmed();
    if (t.isEmpty()) return QStringLiteral("?");
    // Cutting at a grapheme keeps an emoji of several code units or a letter with a combining
    // accent whole. Upper case can lengthen the result: "ß" becomes "SS".
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, t);
    const qsizetype end = f.toNextBoundary();
    return t.left(end > 0 ? end : t.size()).toUpper();
}

const QStringList& Kx::fontFamilies() {
    // The regional faces of the one CJK family share their Latin letters but not their
    // punctuation: the Chinese ones draw quotation marks and apostrophes full width, as Chinese
    // text sets them, which opens wide gaps around them in an English sentence ("leaving “Alice” ,").
    // Each language takes the face that sets its own punctuation.
    static const QStringList simplified{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Color Emoji")};
    static const QStringList traditional{QStringLiteral("Noto Sans CJK TC"), QStringLiteral("Noto Color Emoji")};
    static const QStringList proportional{QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Color Emoji")};
    switch (qzLang()) {
    case QzLang::zh: return simplified;
    case QzLang::zhHant: return traditional;
    case QzLang::en:
    case QzLang::ja: break;
    }
    return proportional;
}

namespace {
qreal logicalDpi() {
    return QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInchY() : 96.0;
}
} // namespace

// A font sized in points reports a pixel size of -1, so fonts from font() take the second way,
// which undoes its conversion: at 96 DPI, 15 px is stored as 11.25 pt and comes back as 15.
qreal Kx::pixelSizeOf(const QFont& f) {
    if (f.pixelSize() > 0) return f.pixelSize();
    return f.pointSizeF() * logicalDpi() / 72.0;
}

QFont Kx::font(qreal px, int weight) {
    QFont f;
    f.setFamilies(fontFamilies());
    // Sizes are logical pixels; fractional sizes need the point form.
    f.setPointSizeF(px * 72.0 / logicalDpi());
    f.setWeight(QFont::Weight(weight));
    return f;
}

} // namespace qz
