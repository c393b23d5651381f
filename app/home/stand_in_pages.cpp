/*
 * Shows a titled page with a back button in place of a real one, and closes it through the
 * navigator it lies in. The constructor keeps the PageChoice, puts its kind and thread key on the
 * widget as properties and ties the back button to finish() with an empty result.
 */
#include "stand_in_pages.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "base/kx_palette.h"
#include "base/l10n.h"
#include "kit/fold_layout.h"
#include "kit/kx_page_buttons.h"

namespace qz {

// Group, person and file pages take their title from the choice's own data, the others a fixed
// text or none.
QString StandInPage::titleOf(const PageChoice& c) {
    switch (c.kind) {
    case PageKind::none:
    case PageKind::friendApplies:
    case PageKind::groupList: return {};
    case PageKind::channelList: return L(QStringLiteral("频道"));
    case PageKind::addFriend: return L(QStringLiteral("添加好友"));
    case PageKind::createGroup: return L(QStringLiteral("创建群组"));
    case PageKind::downloads: return L(QStringLiteral("下载管理"));
    case PageKind::moments: return L(QStringLiteral("朋友圈"));
    case PageKind::channelInfo: return L(QStringLiteral("频道资料"));
    case PageKind::savedInfo: return L(QStringLiteral("收藏夹"));
    case PageKind::announceInfo: return L(QStringLiteral("官方公告"));
    case PageKind::groupInfo: return c.room.title();
    case PageKind::peer: return c.person.title();
    case PageKind::file: return c.name;
    case PageKind::viewer: return {};
    case PageKind::userMoments: return c.person.nickname;
    }
    return {};
}

StandInPage::StandInPage(PageChoice choice, QWidget* parent) : QWidget(parent), choice_(std::move(choice)) {
    setObjectName(QStringLiteral("StandInPage"));
    // The argument has been moved from, so the values are read from choice_ from here on.
    setProperty("pageKind", pageKindName(choice_.kind));
    setProperty("threadKey", choice_.threadKey);
    // The viewer is left unfilled, so what lies beneath it can show through.
    setAutoFillBackground(choice_.kind != PageKind::viewer);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    auto* bar = new QHBoxLayout;
    auto* back = new KxBackButton(this);
    back->setObjectName(QStringLiteral("StandInBack"));
    bar->addWidget(back);
    auto* title = new QLabel(titleOf(choice_), this);
    title->setObjectName(QStringLiteral("StandInTitle"));
    // Titles can be names of people, groups or files; without this, QLabel could read one that
    // looks like markup as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setFont(Kx::font(17, 600));
    bar->addWidget(title, 1);
    column->addLayout(bar);
    column->addStretch(1);
    connect(back, &QAbstractButton::clicked, this, [this] { finish(); });
}

// Climbs to the nearest navigator and does nothing if there is none. The result is delivered only
// when this page is on top; a page covered by another is taken out without one.
void StandInPage::finish(const Value& result) {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* nav = qobject_cast<QzNavigator*>(w)) {
            if (nav->top() == this) nav->pop(result);
            else nav->removeRoute(this);
            return;
        }
}

} // namespace qz
