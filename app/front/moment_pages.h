#pragma once
// Opening a moments author from a card, a cover or a notice: my own moments, a toast for a gone
// account, or the person's page, whose "wipe" or "block" is acted on afterwards. The session owns
// one (momentPages()); the moments hub's openPerson comes here.

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

namespace qz {

class HomeCore;
struct MomentShare;

class MomentPages : public QObject {
public:
    explicit MomentPages(HomeCore& session);

    // The moments hub's opening of an author: my own moments, a toast for a deleted account, or
    // the person's page (greeting "来自朋友圈") whose "wipe" or "block" is acted on afterwards.
    void momentPerson(QObject* context, const QString& userID);
    QCoro::Task<void> openMomentPerson(QString userID);
    // A moment card tapped in a chat: the author's moments page (not awaited), or a toast for a
    // gone account.
    void openSharedMoment(const MomentShare& share);

private:
    HomeCore& session_;
};

} // namespace qz
