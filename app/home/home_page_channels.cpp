// The channel pages of the home page: creating a channel, a channel's information page, and the
// channel list of the friends tab. A page is a
// pushed route when the app has a navigator, else it covers the home page until it closes.

#include "home_page.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "front/channel_pages.h"
#include "chat/channels.h"
#include "front/navigation.h"
#include "kit/fold_layout.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/rail_home.h"
#include "pages/channel_pages.h"
#include "value.h"

namespace qz {

namespace {

// Shows a page over the home page; the returned function takes it away again.
std::function<void()> showPage(HomePage* home, QWidget* page, const QString& name) {
    if (QzNavigator* nav = QzRail::navigator()) {
        detachTask([](QzNavigator* n, QWidget* p, QString route) -> QCoro::Task<void> {
            const Value closed = co_await n->push(p, route);
            Q_UNUSED(closed);
        }(nav, page, name));
        QPointer<QzNavigator> n(nav);
        QPointer<QWidget> p(page);
        return [n, p] {
            if (n && p) n->removeRoute(p);
        };
    }
    page->setParent(home);
    page->setAutoFillBackground(true);
    page->setGeometry(home->rect());
    page->show();
    page->raise();
    // The keys go to the page now, not to the chat beneath it.
    if (auto* field = page->findChild<QLineEdit*>()) field->setFocus();
    else page->setFocus();
    QPointer<QWidget> p(page);
    return [p] {
        if (!p) return;
        p->hide();
        p->deleteLater();
    };
}

// The info page's share row: the session picks the chat and sends the card.
QCoro::Task<void> shareThrough(QPointer<HomeCore> session, ChannelInfo channel) {
    if (session) co_await session->channelPages().shareChannel(channel);
}

} // namespace

QCoro::Task<std::optional<ChannelInfo>> HomePage::createChannelPage() {
    QPointer<HomePage> self(this);
    auto* page = new CreateChannelPage(ChannelApi(session_), home_->socialApi());
    KxAnswer answer;
    auto made = std::make_shared<std::optional<ChannelInfo>>();
    connect(page, &CreateChannelPage::closed, &answer, [&answer, made](std::optional<ChannelInfo> c) {
        *made = std::move(c);
        answer.settle(true);
    });
    connect(page, &QObject::destroyed, &answer, [&answer] {
        if (!answer.settled()) answer.settle({});
    });
    const auto close = showPage(this, page, QStringLiteral("/channel/create"));
    const QVariant done = co_await answer.wait();
    Q_UNUSED(done);
    close();
    if (!self) co_return std::nullopt;
    co_return *made;
}

void HomePage::copyText(const QString& text) {
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(text);
}

QWidget* HomePage::channelPage(const PageChoice& choice) {
    if (choice.kind == PageKind::channelList) return channelListPage();
    if (choice.kind != PageKind::channelInfo) return nullptr;
    HomeCore* s = home_;
    const Thread* chat = s->model().thread(choice.threadKey);
    ChannelInfo channel;
    if (const ChannelInfo* c = chat ? s->channels().channelOf(*chat) : nullptr) {
        channel = *c;
    } else {
        // A chat whose channel is not known (any more): the page shows its name and offers nothing
        // that needs a role.
        channel.id = chat ? chat->id() : choice.threadKey.mid(2);
        channel.name = chat ? chat->title() : QString();
    }
    QPointer<HomeCore> session(s);
    auto onChange = [session](const ChannelInfo& changed) {
        if (!session || !session->mounted()) return;
        session->setState([&] {
            if (changed.joined()) session->channels().keepChannel(changed);
            else session->channels().keepPreview(changed);
            session->channels().channelThread(changed);
        });
        session->remember();
    };
    ChannelShare onShare;
    if (channel.mine() || channel.isPublic) onShare = [session](ChannelInfo c) { return shareThrough(session, std::move(c)); };
    auto onSubscriber = [session](const ChannelSubscriber& who) {
        if (session) detachTask(session->channelPages().openChannelSubscriber(who));
    };
    auto* page = new ChannelInfoPage(ChannelApi(session_), s->socialApi(), channel, onChange, onShare, onSubscriber);
    page->setObjectName(QStringLiteral("channel-info-") + channel.id);
    // Subscribers who join or leave elsewhere reach the page with the next channel sync, which
    // runs on every poll while the owner's page (and the subscriber list it opens) is there.
    const QString channelID = channel.id;
    connect(s, &ChatCore::changed, page, [session, page, channelID] {
        if (!session) return;
        if (const ChannelInfo* c = session->channels().channelState().of(channelID)) page->followCount(c->subs);
    });
    if (channel.mine()) connect(page, &QObject::destroyed, s, [hold = s->channels().holdSubscribers()] {});
    // The page lies in a navigator (the right pane's or the app's): closing pops it with its
    // result, which the session's info-page handling takes from there.
    connect(page, &ChannelInfoPage::closed, page, [page](std::optional<ChannelPageResult> r) {
        const Value result = r ? Value(channelPageResultName(*r)) : Value();
        for (QWidget* w = page->parentWidget(); w; w = w->parentWidget())
            if (auto* nav = qobject_cast<QzNavigator*>(w)) {
                if (nav->top() == page) nav->pop(result);
                else nav->removeRoute(page);
                return;
            }
    });
    return page;
}

QWidget* HomePage::channelListPage(bool layer) {
    QPointer<HomeCore> s(home_);
    auto pick = [s](const ChannelInfo& c) {
        if (s) s->channelPages().pickChannelInLayer(c);
    };
    auto create = [s] {
        if (s) detachTask(s->channelPages().createChannel());
    };
    std::function<void()> back;
    if (layer)
        back = [s] {
            if (s) s->nav().closeGroupsLayer();
        };
    auto* page = new ChannelListPage(home_->channels().myChannels(), pick, back, create);
    // It follows the store while it lies there: a sync's subscriber counts and names show at once.
    QPointer<ChannelListPage> held(page);
    connect(home_, &HomeCore::changed, page, [s, held] {
        if (s && held) held->setChannels(s->channels().myChannels());
    });
    return page;
}

} // namespace qz
