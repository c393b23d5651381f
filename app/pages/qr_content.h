#pragma once
// What a QR code that is not one of the app's own holds: a web link, a Wi-Fi network, a phone
// number, an e-mail, an SMS, a place, a contact card or plain text, split into labelled rows, and
// the bottom sheet that shows it with a copy action (and, for a link, a warning and the browser).

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <optional>

#include <QCoro/QCoroTask>

class QWidget;

namespace qz {

enum class QrIcon { globe, wifi, phone, envelope, message, place, contact, text };

struct QrContent {
    QString title;                       // already localised ("Wi‑Fi" stays as it is)
    QrIcon icon = QrIcon::text;
    QList<QPair<QString, QString>> rows; // (label, value); an empty label is a row without caption
    QString copyText;
    // Web links the desktop's launcher may be given; its presence is the sheet's link mode. Its
    // encoded form is exactly what is shown, copied and opened.
    std::optional<QUrl> link;
    bool operator==(const QrContent&) const = default;
};

// Classifies any text; never fails (an unrecognised text is plain text).
QrContent readQrContent(const QString& text);

// The text a link is shown, copied and opened as: its host in ASCII, everything outside ASCII
// (invisible and direction marks too) percent-encoded.
QString qrLinkText(const QUrl& link);

// Shows the content sheet over the view's window; completes when it closes.
QCoro::Task<void> showQrContent(QWidget* context, QString text);

} // namespace qz
