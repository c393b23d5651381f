#pragma once
// Keeps the keyboard where the user expects it on the home page. When the focused widget hides
// (the composer while a voice clip records, a page's switch rebuilt, the chat moved between
// panes), Qt hands the focus to the next widget of the tab chain, which is often the list's
// search field: typing then filters the list instead of reaching the chat. The list's search
// fields take the focus only from the user (a click, Tab, Ctrl+F); focus that lands there any other
// way goes to the open chat's composer, or nowhere, and the composer takes the keyboard again when
// it comes back on screen with nothing else holding it.

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace qz {

class FocusKeeper : public QObject {
public:
    // composer: the open chat's composer while the chat is on screen, else null.
    FocusKeeper(QWidget* page, std::function<QWidget*()> composer);

    // A field that only the user may put the focus in.
    void guard(QWidget* field);
    // Watches the composer for coming back on screen.
    void watchComposer(QWidget* composer);
    // A Tab or Backtab press is on its way to the focused widget: the focus it moves is the
    // user's doing.
    void noteTab();
    // Whether a Tab (or arrow) press is moving the focus now.
    bool tabbing() const { return tabbing_; }
    // The focused widget went away (hidden, disabled) with no key moving the focus: the open
    // chat's composer takes the keyboard when it is on screen, else nothing holds it.
    void strayFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusChanged(QWidget* old, QWidget* now);
    bool guarded(const QWidget* w) const;
    // Gives the composer the keyboard when nothing the user chose holds it.
    void settle();

    QPointer<QWidget> page_;
    std::function<QWidget*()> composer_;
    QList<QPointer<QWidget>> fields_;
    QPointer<QWidget> watched_;
    // The guarded field the user put the focus in (kept while the window or a popup takes it
    // away for a while), and one that got it by itself.
    QPointer<QWidget> chosen_;
    QPointer<QWidget> stray_;
    bool tabbing_ = false;
    bool settleQueued_ = false;
};

} // namespace qz
