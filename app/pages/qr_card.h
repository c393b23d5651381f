#pragma once
// The QR card sheet: the app's name and logo, a title, the QR code of a link and the person's
// public ID or a caption under it, savable as a PNG in the Pictures folder. A person's card looks
// the public ID up afresh, so a custom ID set since the caller read it is the one encoded.

#include <QImage>
#include <QString>
#include <memory>

#include <QCoro/QCoroTask>

class QWidget;

namespace qz {

class SocialApi;

// A person's card; completes when the sheet is closed.
QCoro::Task<void> showUserQr(QWidget* context, std::shared_ptr<SocialApi> social, QString title, QString publicID, QString userID);
// A group's or channel's card of a fixed link.
QCoro::Task<void> showChannelQr(QWidget* context, QString caption, QString link, QString title);

// The file name a card saves under, before the folder's free-name choice: the public ID comes
// from the server and is made safe.
QString qrCardFileName(bool linkCard, const QString& shown);
// The folder cards are saved to (the Pictures folder); tests point it elsewhere.
QString qrCardFolder();
void setQrCardFolderForTests(const QString& folder);
// The painted QR code of a text: 220 px wide at the given device pixel ratio, quiet zone 10,
// finder eyes in blue, the app icon in the centre. Null when the reader module is missing.
QImage paintQrCode(const QString& text, qreal ratio);

} // namespace qz
