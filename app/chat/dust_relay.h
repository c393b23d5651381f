#pragma once
// The delete animation's relay: the signed-in session owns one and the open conversation attaches
// its animation to it, so the session can let the rows of messages it is about to remove burst
// into dust before they go, without knowing the view.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

#include <QCoro/QCoroTask>

namespace qz {

class DustRelay : public QObject {
    Q_OBJECT
public:
    explicit DustRelay(QObject* parent = nullptr) : QObject(parent) {}

    // The attached view's animation over the given message IDs.
    using Entry = std::function<QCoro::Task<void>(QStringList ids)>;

    // The view (`owner`) attaches its animation; a later attachment replaces it.
    void attach(QObject* owner, Entry entry);
    // Clears the entry only when `owner` attached it, so a newer view's attachment survives.
    void detach(const QObject* owner);
    bool attached() const { return owner_ && entry_; }

    // Runs the attached animation and completes when it does; completes at once when none is
    // attached (or its view has gone without detaching).
    QCoro::Task<void> play(QStringList ids);

private:
    QPointer<QObject> owner_;
    Entry entry_;
};

} // namespace qz
