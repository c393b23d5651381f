#pragma once
// The "about" page: product name, build version and service, the update offer, links to the web
// site, support and the legal pages, the terms version this device agreed to, a manual update
// check and the built-in change log.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace qz {

class ListRow;
class ToneLabel;
class AppUpdateBar;

struct ChangeLogEntry {
    QString version;
    QStringList lines;  // source texts, shown through L
    bool operator==(const ChangeLogEntry&) const = default;
};

class VersionPage : public QWidget {
    Q_OBJECT
public:
    VersionPage(QString userID, QString name, QWidget* parent = nullptr);

    bool checking() const { return checking_; }
    // The agreement line under the terms row.
    static QString termsAgreement();
    // The support mail link, with the user in its subject.
    static QString supportMail(const QString& userID, const QString& name);
    // The support e-mail address (a setting).
    static QString supportAddress();
    // The built-in change log and the part of a log that is shown (lines of the test build left out).
    static QList<ChangeLogEntry> changeLog();
    static QList<ChangeLogEntry> shownChangeLog(const QList<ChangeLogEntry>& log);

    // The manual update check.
    void check();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    static QCoro::Task<void> runCheck(QPointer<VersionPage> self);
    void syncUpdate();
    void syncTerms();
    void setChecking(bool on);

    QString userID_;
    QString name_;
    bool checking_ = false;
    QWidget* updateBlock_ = nullptr;
    ToneLabel* latestLine_ = nullptr;
    ListRow* termsRow_ = nullptr;
    ListRow* checkRow_ = nullptr;
};

} // namespace qz
