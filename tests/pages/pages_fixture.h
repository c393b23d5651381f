#pragma once
// What the page suites share: a navigator of their own on which the pages are pushed, the dialog
// shown over a window and its answer, a named button once it shows, and the look of a screenshot
// run (theme and language, put back at its end).

#include <QAbstractButton>
#include <QPointer>
#include <QTest>
#include <optional>

#include "base/kx_palette.h"
#include "base/l10n.h"
#include "kit/fold_layout.h"
#include "kit/kx_style_dialogs.h"
#include "qz_test.h"

namespace qz::test {

// The dialog shown over the window now, if one shows.
inline KxDialog* shownDialog(QWidget* window) {
    KxDialog* shown = nullptr;
    waitUntil([&] {
        for (KxDialog* d : window->findChildren<KxDialog*>())
            if (d->isVisible() && !d->closing()) shown = d;
        return shown != nullptr;
    });
    return shown;
}

// Presses the shown dialog's last (action) or first (cancel) button; false when none showed or
// it never closed.
inline bool answerDialog(QWidget* window, bool accept) {
    QPointer<KxDialog> d = shownDialog(window);
    if (!d) return false;
    QTest::mouseClick(accept ? d->buttons().last() : d->buttons().first(), Qt::LeftButton);
    return waitUntil([&] { return !d || d->closing() || !d->isVisible(); });
}

// The page's button of that object name once it shows (the last one found if it never does).
inline QAbstractButton* shownButton(QWidget* page, const QString& name) {
    QAbstractButton* b = nullptr;
    waitUntil([&] {
        b = page->findChild<QAbstractButton*>(name);
        return b && b->isVisible();
    });
    return b;
}

// A navigator in a window of its own, the rail's, with a blank base page; the pages a test opens
// are pushed on it, and `result` holds the last push. The rail is reset at the end.
struct PagesNav {
    QzNavigator nav;
    std::optional<QCoro::Task<Value>> result;
    explicit PagesNav(int height) {
        nav.resize(480, height);
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        nav.QWidget::show();
        QzRail::setNavigator(&nav);
    }
    ~PagesNav() { QzRail::instance().resetForTests(); }
    PagesNav(const PagesNav&) = delete;
    PagesNav& operator=(const PagesNav&) = delete;
};

// A screenshot run's theme and language, and the tag its pictures carry ("dark-en" ...); the
// theme it found and Chinese again at its end.
struct ShotLook {
    const bool wasDark = KxTheme::instance()->dark();
    QString tag;
    ShotLook(bool dark, int lang) {
        qzApplyLang(QzLang(lang));
        KxTheme::instance()->setDark(dark);
        tag = QStringLiteral("%1-%2").arg(dark ? "dark" : "light", lang == int(QzLang::zh) ? "zh" : "en");
    }
    ~ShotLook() {
        KxTheme::instance()->setDark(wasDark);
        qzApplyLang(QzLang::zh);
    }
    ShotLook(const ShotLook&) = delete;
    ShotLook& operator=(const ShotLook&) = delete;
};

} // namespace qz::test
