#pragma once
// The text functions of message text, without a widget: links, @-mentions, emoji runs, the
// auto-delete texts, the alert line of special messages, deleted accounts and the one app-wide
// record of the text selected in a message list. All indexes are UTF-16 code units, and no range
// ever cuts a surrogate pair. The colours that follow a view's theme are in kit/kx_style_text.h.

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QTextCharFormat>
#include <functional>
#include <optional>

#include "base/alert_line.h"

namespace qz {

// One run of rich text. A plain span has text and (maybe) a style; a span may instead hold child
// spans. Links and tappable mentions carry what a tap does.
struct KxSpan {
    enum class Kind { Plain, Link, Mention };
    Kind kind = Kind::Plain;
    QString text;
    std::optional<QTextCharFormat> style; // none: inherit
    QList<KxSpan> children;
    bool emoji = false;               // an emoji run (drawn with the emoji glyph style)
    QString target;                   // Link: the address to open; Mention: the user ID
    std::function<void()> onTap;      // Link and tappable Mention

    static KxSpan plain(QString text, std::optional<QTextCharFormat> style = std::nullopt) {
        KxSpan s;
        s.text = std::move(text);
        s.style = std::move(style);
        return s;
    }
    bool clickable() const { return bool(onTap); }
};

// The plain text of spans (children included), in order.
QString kxPlainText(const QList<KxSpan>& spans);

// The text as runs of plain and emoji grapheme clusters, each run one span in the given style.
QList<KxSpan> kxEmojiSpans(const QString& text, const QTextCharFormat& style);

// ---- links ----

struct FoundLink {
    int start = 0;
    int end = 0;
    QString text;
    bool operator==(const FoundLink&) const = default;
};

QList<FoundLink> findLinks(const QString& text);
// The address to open for a found link.
QString linkTarget(const QString& link);
// The colour of a link by brightness (kit/kx_style_text.h has the one that follows a view).
QColor linkColor(bool dark, bool mine);
// Splits every plain span with links into text and clickable link spans; a link's style is made
// from its span's style (or an empty one) by linkStyle.
QList<KxSpan> linkSpans(const QList<KxSpan>& spans, const std::function<QTextCharFormat(const QTextCharFormat&)>& linkStyle);
// What a tap on a link does: the shell installs the host bridge's opener at start-up (until then a
// tap opens nothing). An empty function is ignored.
void setKxLinkOpener(std::function<void(const QString& url)> opener);
void kxOpenLink(const QString& url);

// ---- mentions ----

struct TextRange {
    int start = 0;
    int end = 0;
    int length() const { return end - start; }
    bool operator==(const TextRange&) const = default;
};

QList<TextRange> mentionRanges(const QString& text, const QStringList& names);

struct MentionView {
    QStringList ids;
    QList<TextRange> ranges;
    QString text;
};
// mentioned: (user ID, name as written) pairs in their given order.
MentionView mentionDisplay(const QString& text, const QList<QPair<QString, QString>>& mentioned,
                           const std::function<QString(const QString& userId)>& nameOf);

QList<KxSpan> mentionSpans(const QString& text, const QList<TextRange>& ranges, const QTextCharFormat& style,
                           const QTextCharFormat& mentionStyle, const QStringList& ids,
                           const std::function<void(const QString& userId)>& onTap);
QColor mentionColor(bool dark, bool mine);

// ---- auto-delete ----

// 1, 7, 15 or 30; every other value means off.
bool isAutoDeletePeriod(int days);
QString autoDeletePhrase(int days);
QString autoDeleteMark(int days);
// The notice to store when a group's period changes (source language, filled with storeL).
QString autoDeleteNotice(const QString& name, int days);
// The period of a "ttl" service text, none when it is no such JSON object.
std::optional<int> ttlDays(const QString& text);
// The line shown for a "ttl" service text (and any other stored service text).
QString ttlLine(const QString& text);

namespace detail {
template <class Card> bool cardIsPublic(const Card& card) {
    if constexpr (requires { card.isPublic; })
        return bool(card.isPublic);
    else if constexpr (requires { card.public_; })
        return bool(card.public_);
    else
        return bool(card.isPublic());
}
} // namespace detail

struct ChannelCard;

// The alert line of a message that is a call signal, an auto-delete notice, a media message, a
// group invitation or a shared channel card; none for anything else (the caller then shows a line
// of its own). A template so that the message record, the call and group helpers and the channel
// card (all owned by the subsystems that define them) are only needed where it is used:
// isCallSignal(m), callPreview(m, myID), isGroupInvite(m), groupInvitePreview(m, mine) are found
// next to the message type, m.mediaLabel() is its getter, Card::from(text) reads a card payload.
template <class Message, class Card = ChannelCard>
std::optional<QString> alertCardLine(const Message& m, const QString& myID) {
    if (isCallSignal(m)) return QString(callPreview(m, myID));
    if (m.serviceKind == QLatin1String("ttl")) return ttlLine(m.text);
    if (!m.mediaKind.isEmpty()) return QString(m.mediaLabel());
    if (isGroupInvite(m)) return QString(groupInvitePreview(m, false));
    if (const auto card = Card::from(m.card)) return channelCardAlertLine(detail::cardIsPublic(*card), card->name);
    return std::nullopt;
}

// ---- people ----

bool isDeletedName(const QString& name);

// ---- selection in message lists ----

class QzSelection : public QObject {
    Q_OBJECT
public:
    static QzSelection* instance();
    const QString& text() const { return text_; }

Q_SIGNALS:
    void changed(const QString& text);

private:
    friend void qzSyncSelection(const QString& text);
    using QObject::QObject;
    QString text_;
};

// The plain text selected in a message list, "" when none.
QString qzSelectedText();
void qzSyncSelection(const QString& text);
bool qzHasSelection();

} // namespace qz
