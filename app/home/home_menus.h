#pragma once
// The menus of a pressed message on screen: the kit's message menu filled from the session's
// entries, the quick-reaction row over them, the block of who read my group message, and the full
// list of readers. A right click opens the anchored form, a long press the staged one.

#include <QPointer>
#include <QWidget>
#include <functional>

#include <QCoro/QCoroTask>

#include "chat/home_session.h"
#include "kit/kx_style_menu.h"

namespace qz {

// One row of 58 round targets (44 x 44, the emoji at 26 px) that scrolls sideways; a tap calls react.
QWidget* quickReactionRow(std::function<void(const QString& emoji)> react);

// The kit's rows for the entries of a menu; a tap closes the menu and runs the entry, except the
// copy rows, which write the clipboard first and close afterwards. The "readers" entry becomes the
// block: a divider, the caption, then the note or the tappable line of faces.
QList<KxMenuAction> messageMenuRows(QPointer<QWidget> context, QPointer<HomeSession> session, const HomeSession::MessageMenu& menu);

// The full list of readers in the kit's centred menu: a title, then one row per reader.
QCoro::Task<void> openReaders(QPointer<QWidget> context, QList<HomeSession::Seen> readers);

// The menu a pressed message of the open chat gets (announcements, notice, message, or none).
QCoro::Task<void> openMessageMenu(QPointer<QWidget> context, QPointer<HomeSession> session, TextMessage message, MessagePeek peek);

// Shows a gathered menu; ends when it closed.
QCoro::Task<void> showSessionMenu(QPointer<QWidget> context, QPointer<HomeSession> session, HomeSession::MessageMenu menu,
                                  MessagePeek peek);

} // namespace qz
