#pragma once
// Message notifications on the desktop's notification service (org.freedesktop.Notifications over
// the session bus). One notification per chat: a later one for the same thread replaces the earlier,
// "clearAlerts" closes them, and a click hands the thread back to the app as its launch text.
// The sender's picture is downloaded (only from the product's media hosts) or drawn from the
// initials, and kept in a small cache of PNG files.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>

namespace qz {

inline constexpr const char* kToastAppName = "Mivora";
inline constexpr int kFaceDownloadTimeoutMs = 6000;
inline constexpr qint64 kFaceDownloadMaxBytes = 8 * 1024 * 1024;
inline constexpr int kRememberedToastLimit = 300;

// A 64-bit hash over UTF-16 code units (xor, then multiply by 0x100000001B3), starting from
// 0x14650FB0739D0383. Names the notifications of a chat and the cached faces.
std::uint64_t TextHash(const QString& text);
// 16 lowercase hexadecimal digits of TextHash(thread).
QString ToastTag(const QString& thread);

// For the notification body, which servers read as a small markup language: the five markup
// characters become entities, control characters other than tab and line feed are dropped.
QString MarkupEscape(const QString& text);
// For the title (plain text on every server): control characters other than tab and line feed
// dropped.
QString PlainNotifyText(const QString& text);

// Shows a notification: plays the message sound (unless "none"), then makes the picture on a
// worker and shows it on the UI thread. An empty title becomes "Mivora". UI thread.
void Notify(const QString& title, const QString& body, const QString& icon, const QString& thread,
            const QString& sound, const QString& faceName);
// Closes the notifications of one thread, or all of ours when the thread is empty. UI thread.
void ClearAlerts(const QString& thread);
// Answers "granted" when a notification service is present (or the bus cannot be asked in
// time), else "denied". The bus is asked without waiting on it: the answer comes later, on the
// UI thread.
void NotifyState(std::function<void(const QString& state)> done);
inline constexpr int kBusQuestionTimeoutMs = 2000;
// The callback that receives the launch text of a clicked notification (the thread the app gave,
// possibly empty), on the UI thread. A later registration replaces it.
void RegisterToastIdentity(std::function<void(const QString& launch)> onActivated);
// Stops listening for clicks and forgets every notification (they stay on screen).
void ShutdownToasts();

// The path of a cached PNG of the sender's face (circular), or "" when none can be had: a fresh
// cached file is reused for 24 hours; otherwise the icon URL is downloaded when it is an http(s)
// URL on one of the product's media hosts, else the initials of faceName are drawn.
QString AvatarFile(const QString& icon, const QString& faceName);
// The faces cache folder (inside the local data folder); "" when there is none.
QString FacesDir();
// True for an http(s) URL whose host and port are those of the product's media or API origin.
bool IsProductMediaUrl(const QUrl& url);
// GET with a whole-exchange time-out; true with the body for a 2xx answer of at most
// kFaceDownloadMaxBytes. Redirects are followed only within the same origin. Any thread.
bool HttpGet(const QUrl& url, int timeoutMs, QByteArray& bytes);
// A square of `size` pixels in a colour chosen from the name, with its first letter in white;
// null for a blank name or a size of 0 or less.
QImage DrawInitials(const QString& name, int size);
// The palette entry DrawInitials uses for a name (0..6).
int InitialsColorIndex(const QString& name);

// Tests: how many notifications are remembered, and a clean start.
int RememberedToastCount();
void ResetToastsForTest();

} // namespace qz
