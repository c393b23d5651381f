#pragma once
// The views that offer an update (AppUpdate, account/app_update.h): the required-update page and
// the update bar.

#include <QColor>
#include <QMargins>
#include <QString>
#include <QWidget>
#include <functional>

#include "account/app_update.h"

namespace qz {

class KxTween;
class VersionRow;
class ToneLabel;

// The required-update screen that the start screen shows in place of the sign-in page. Follows
// AppUpdate::info().
class ForceUpdatePage : public QWidget {
    Q_OBJECT
public:
    explicit ForceUpdatePage(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    VersionRow* currentRow_ = nullptr;
    VersionRow* latestRow_ = nullptr;
};

// One label and value row: the label fills the row, the value sits at its end.
class VersionRow : public QWidget {
    Q_OBJECT
public:
    VersionRow(const QString& label, const QString& value, std::function<QColor(const QWidget*)> color, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString label() const;
    QString value() const;

private:
    ToneLabel* label_;
    ToneLabel* value_;
};

// The update bar: takes no space without update info; blue for an optional update, red for a
// required one; shows the download progress; a click installs.
class AppUpdateBar : public QWidget {
    Q_OBJECT
public:
    explicit AppUpdateBar(QMargins margin, QWidget* parent = nullptr);
    QString text() const;
    QColor color() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void sync();
    QRect barRect() const;
    QMargins margin_;
    KxTween* tween_;
    QColor from_;
    QColor to_;
    bool must_ = false;
};

} // namespace qz
