#pragma once
// Removing a chat's history: its auto-delete period (who may set it, its page, committing a new
// one) and clearing its whole history on every side. The session owns one (clearing()).

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

#include "chat/chat_gone.h"

namespace qz {

class HomeCore;
class Thread;

class HistoryClearing : public QObject {
    Q_OBJECT
public:
    explicit HistoryClearing(HomeCore& session);

    int autoDeleteOf(const Thread& chat) const;
    bool canSetGroupAutoDelete(const Thread& chat) const;
    QCoro::Task<void> openAutoDelete(QString key);
    // Both answer whether the change took (a refusal has been shown).
    QCoro::Task<bool> commitAutoDelete(QString key, int days);
    QCoro::Task<bool> eraseHistory(QString key);

Q_SIGNALS:
    // A chat went away; the open view leaves it when it was the open one.
    void chatGone(const QString& key, qz::ChatGone why);

private:
    HomeCore& session_;
};

} // namespace qz
