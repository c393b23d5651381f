#pragma once
// Small pure rules about messages that the timeline, the chat list, the alerts and the reply and
// forward labels share: delivery ticks, one-line quote labels, day labels, service notice lines,
// call records as the chat shows them, and the sizes a few bubbles take from their values.

#include <QString>
#include <algorithm>
#include <optional>

#include "chat/row_rules.h"
#include "server/proto_min.h"

namespace qz {

// ---- call records ----

// The call signal carried by a message of kind "call", as far as the timeline reads it.
struct CallRecord {
    QString action;
    QString callID;
    QString kind;    // "video" or "voice"
    QString from;
    QString to;
    QString caller;
    qint64 seconds = 0;

    static std::optional<CallRecord> tryParse(const TextMessage& m);
    bool isTerminal() const;
    bool isVideo() const { return kind == u"video"; }
    QString initiator() const;
    bool outgoingFor(const QString& userID) const { return !userID.isEmpty() && initiator() == userID; }
    // A record whose parties are the message's own sender and receiver (either way round: a busy
    // reply keeps the invite's). Anything else was made up by its sender and is never drawn.
    bool partiesMatch(const TextMessage& m) const;
    QString kindLabel() const;
    QString line() const;
};

// A final record: a call signal whose action ends the call and whose parties are its own.
bool isFinalCall(const TextMessage& m);

// ---- labels ----

// One line for quotes and previews: the text, or a bracketed word for media with the caption.
QString quoteLabel(const TextMessage& m);
// Times below 1e12 are seconds.
qint64 normalisedTime(qint64 t);
bool sameDay(qint64 a, qint64 b);
// "今天", "昨天" or the date (with the year only when it is not this year); "" for times below 1.
QString dayLabel(qint64 t);

// ---- control payloads, as the timeline reads them ----

namespace rowrules {
// An announcement's message ID ("ann:..."), and the official sender's user ID: the announcements
// chat's two marks as its quotes carry them.
bool announcementQuote(const QString& id);
bool announcementSender(const QString& userId);
// Where a forward came from, read off its quote name in any language of the app ("转发自 %s" is
// stored in the source language, older copies in the sender's); none when it is no forward.
std::optional<QString> forwardedFrom(const QString& quoteName);
// A forward of an announcement, told by its quote's texts in any language.
bool announcementForward(const TextMessage& m);
// The friends notice in any language of the app.
bool friendNotice(const QString& text);
} // namespace rowrules

struct ReactPayload {
    QString emoji;
    QString target;
};
// The reaction a "react" text carries; none unless both parts are given and the emoji is exactly
// one emoji (one grapheme cluster): anything else a peer sends is not drawn as a chip.
std::optional<ReactPayload> reactionOf(const QString& text);
bool isSingleEmoji(const QString& text);

// ---- sizes ----

// The width of a voice clip's waveform column.
qreal voiceBarWidth(qint64 seconds);
// "01:15" for 75 seconds.
QString voiceDuration(qint64 seconds);
// "1:15" for 75 seconds (the unsent clip's bar).
QString draftDuration(qint64 seconds);

// The pin meter: how many segments and which one is lit, for n pins with pin i shown.
struct PinMeterState {
    int segments = 1;
    int lit = 0;
};
PinMeterState pinMeter(int count, int index);

} // namespace qz
