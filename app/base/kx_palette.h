#pragma once
// The kit's palette and fonts: the brightness every colour answers for, the colours by meaning and
// the font at a size. Nothing here needs a widget: a colour that follows the theme asks the object
// it is for (a view, or any object in a view's tree) for a brightness of its own. The views that
// paint with them are in kit/, which also repaints them when the brightness changes.

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace qz {

// The brightness every kit colour answers for. One per process; a view (or any ancestor of it)
// may pin its own brightness with the dynamic property Kx::kDarkProperty. Setting it only tells
// changed(): kxSetDark (kit/kx_style.h) also repaints the open windows.
class KxTheme : public QObject {
    Q_OBJECT
public:
    static KxTheme* instance();
    bool dark() const { return dark_; }
    void setDark(bool dark);

Q_SIGNALS:
    void changed(bool dark);

private:
    explicit KxTheme(QObject* parent = nullptr) : QObject(parent) {}
    bool dark_ = true;
};

// The fixed colours of the kit, by meaning.
namespace KxRgb {
inline constexpr QRgb accent = 0xFF3390EC;
inline constexpr QRgb danger = 0xFFE53935;
inline constexpr QRgb deletedGrey = 0xFF9AA4AE;
inline constexpr QRgb quietGrey = 0xFF8B939A;
inline constexpr QRgb raisedCardDark = 0xFF1C2733;
inline constexpr QRgb raisedCardLight = 0xFFFFFFFF;
inline constexpr QRgb ownBubbleDark = 0xFF2B5278;
inline constexpr QRgb ownBubbleLight = 0xFFEEFFDE;
inline constexpr QRgb otherBubbleDark = 0xFF182533;
inline constexpr QRgb otherBubbleLight = 0xFFFFFFFF;
inline constexpr QRgb wallpaperDark = 0xFF0E1621;
inline constexpr QRgb wallpaperLight = 0xFFE6EBF0;
inline constexpr QRgb wallpaperDots = 0x22FFFFFF;
inline constexpr QRgb white = 0xFFFFFFFF;
inline constexpr QRgb black = 0xFF000000;
// The splash and the badge's dark ink share the dark surface's value.
inline constexpr QRgb splash = 0xFF0E1621;
inline constexpr QRgb darkInk = 0xFF17212B;
// Barriers behind modal surfaces.
inline constexpr QRgb dialogBarrier = 0x8A000000;
inline constexpr QRgb heavyBarrier = 0x99000000;
inline constexpr QRgb cardShadow = 0x66000000;
} // namespace KxRgb

class Kx {
public:
    Kx() = delete;

    // Name of the bool property that pins the brightness of an object and its children (a view and
    // the views inside it).
    static constexpr const char* kDarkProperty = "kxDark";

    static bool darkOf(const QObject* context);

    // Theme-dependent colours.
    static QColor ink(const QObject* context);
    static QColor sub(const QObject* context);
    static QColor surface(const QObject* context);
    static QColor line(const QObject* context);
    static QColor field(const QObject* context);
    static QColor pick(const QObject* context);
    static QColor hover(const QObject* context);

    // Fixed colours, some with a dark and a light value.
    static QColor accent() { return QColor::fromRgba(KxRgb::accent); }
    static QColor danger() { return QColor::fromRgba(KxRgb::danger); }
    // The fixed colours in the shape of a colour that follows the theme (what a tone function of a
    // label or row takes), like ink and sub.
    static QColor accentTone(const QObject*) { return accent(); }
    static QColor dangerTone(const QObject*) { return danger(); }
    static QColor deletedGrey() { return QColor::fromRgba(KxRgb::deletedGrey); }
    static QColor quietGrey() { return QColor::fromRgba(KxRgb::quietGrey); }
    static QColor raisedCard(const QObject* context);
    static QColor ownBubble(const QObject* context);
    static QColor otherBubble(const QObject* context);
    static QColor wallpaper(const QObject* context);
    static QColor wallpaperDots() { return QColor::fromRgba(KxRgb::wallpaperDots); }

    // The seven avatar colours; chats store an index into this list.
    static const QList<QColor>& avatarColors();
    static int avatarIndex(const QString& name);
    static QColor avatarColor(const QString& name);
    // A group's colour, the same wherever the group shows: the one chosen for it (an index kept in
    // the group's extras) when set, else one taken from its ID, which no rename changes.
    static int groupColorIndex(int chosen, const QString& groupID);
    static QColor groupColor(int chosen, const QString& groupID) { return avatarColors().at(groupColorIndex(chosen, groupID)); }
    // The text drawn in an avatar without a picture: first grapheme in upper case, "?" for blank.
    static QString initial(const QString& name);

    // The kit's font at a size in logical pixels and a CSS-like weight (400, 500, 600, 700).
    static QFont font(qreal px, int weight = 400);
    static const QStringList& fontFamilies();
    // The size in logical pixels of a font made by font().
    static qreal pixelSizeOf(const QFont& f);
};

} // namespace qz
