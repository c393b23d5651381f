#pragma once
// Who is typing, under a chat's title: the names (fitted to the width) and "typing" with one to
// three dots that cycle every 420 ms while the line is shown.

#include <QStringList>
#include <QWidget>

namespace qz {

class Timer;

class TypingLine : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kDotsMs = 420;
    explicit TypingLine(QWidget* parent = nullptr);

    // At most the first three names, each trimmed; blank ones are left out.
    void setNames(const QStringList& names);
    const QStringList& names() const { return names_; }
    void setFontSize(qreal px);
    int dots() const { return dots_; }
    // The text of the line as drawn (names, joining words, "typing" and the dots).
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QStringList names_;
    qreal fontSize_ = 13;
    int dots_ = 1;
    Timer* timer_;
};

} // namespace qz
