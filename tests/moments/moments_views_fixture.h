#pragma once
// What the moments view tests share: a hub of one account of the moments world with the friends
// its home screen knows, a navigator of their own for the pages, and the taps and keys a person
// uses on them (buttons, menu rows, friend rows, typed text), and the frame of their test classes.

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QObject>
#include <QTest>
#include <memory>

#include "../server/moments_fixture.h"
#include "kit/fold_layout.h"
#include "kit/kx_style_menu.h"
#include "kit/media_pages.h"
#include "kit/page_routes.h"
#include "base/l10n.h"
#include "moments/moment_audience.h"
#include "moments/moment_list.h"
#include "moments/moments_privacy.h"

namespace qz::test {

// The frame of the moments test classes: Chinese texts, a store of its own for every test, and the
// routes of the pages a test opened forgotten after it.
class MomentsTestCase : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }
    void init() { store_ = std::make_unique<StoreSandbox>(); }
    void cleanup() {
        store_.reset();
        QzRoutes::resetForTests();
    }

private:
    std::unique_ptr<StoreSandbox> store_;
};

// A hub of one account of the world. friendEmails are its friends as the home screen knows them
// (named by the part of the address before "@"); the people it was asked to open are kept.
struct MomentsTestHub {
    std::unique_ptr<MomentsHub> hub;
    QList<Person> friends;
    QStringList opened;
    MomentsTestHub(MomentsWorld& w, const char* email, const QList<const char*>& friendEmails = {},
                   const QString& myName = QStringLiteral("Me")) {
        for (const char* f : friendEmails) {
            Person p;
            p.userID = w.id(f);
            p.nickname = QString::fromLatin1(f).section(u'@', 0, 0);
            friends << p;
        }
        hub = std::make_unique<MomentsHub>(
            w.session(email), nullptr,
            [this](const QString& id, const QString& nick) {
                for (const Person& p : friends)
                    if (p.userID == id) return p.title();
                return nick.isEmpty() ? id : nick;
            },
            [this] { return friends; }, [myName] { return qMakePair(QString(), myName); },
            [](QList<TextMessage>) -> QCoro::Task<void> { co_return; },
            [this](QObject*, const QString& userID) { opened << userID; });
    }
    MomentsHub* operator->() const { return hub.get(); }
    MomentsHub* get() const { return hub.get(); }
};

// Pages on a navigator of their own, over a first page; the rail knows it as the app's.
struct MomentsNav {
    QzNavigator nav;
    QWidget* base = new QWidget;
    explicit MomentsNav(QSize size = {1100, 760}) {
        QzRail::setNavigator(&nav);
        nav.replaceTop(base, QStringLiteral("/base"));
        nav.resize(size);
        nav.QWidget::show();
    }
    // Starts with one page shown over the first.
    explicit MomentsNav(QWidget* page, QSize size = {1100, 760}) : MomentsNav(size) { push(page); }
    ~MomentsNav() {
        nav.popToFirst();
        QzRail::instance().resetForTests();
    }
    MomentsNav(const MomentsNav&) = delete;
    MomentsNav& operator=(const MomentsNav&) = delete;

    void push(QWidget* page) {
        runMomentTask([](QzNavigator* n, QWidget* p) -> QCoro::Task<void> {
            const QString route = QStringLiteral("page");
            const Value v = co_await n->push(p, route);
            Q_UNUSED(v);
        }(&nav, page));
    }
    template <typename T> T* top() const { return qobject_cast<T*>(nav.top()); }
};

// A picture of one colour, encoded.
inline QByteArray momentsPicture(QColor color, const char* format = "PNG", QSize size = {40, 40}) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

// That picture as a file the user picked.
inline PickedFile momentsPictureFile(const QString& name, QColor color) {
    const QByteArray bytes = momentsPicture(color);
    return PickedFile{name, QStringLiteral("image/png"), bytes, 0, {}, bytes.size()};
}

// The hub's media steps with the backend's real upload: pictures go up as they are,
// each upload is named in uploaded and stored under "m/"; a video's poster frame is frame.
inline MomentsHub::Media momentsStoredMedia(MomentsWorld& w, QStringList* uploaded,
                                            std::optional<QPair<QByteArray, QSize>> frame = std::nullopt) {
    MomentsHub::Media media;
    media.shrink = [](QByteArray b, QString) -> QCoro::Task<QByteArray> { co_return b; };
    media.upload = [&w, uploaded](QByteArray, QString, QString name, UploadOptions) -> QCoro::Task<QString> {
        *uploaded << name;
        // Nothing captured is read after the upload's first suspension.
        const QString objectName = QStringLiteral("m/") + name;
        const QString url = co_await w.upload(objectName);
        co_return url;
    };
    media.frame = [frame](QString, QByteArray) -> QCoro::Task<std::optional<QPair<QByteArray, QSize>>> { co_return frame; };
    return media;
}

// A visible button of any window with that text.
inline QAbstractButton* momentsButton(const QString& text) {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QAbstractButton* b : top->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text() == text) return b;
    return nullptr;
}

// A visible row of an open menu with that label.
inline KxMenuRow* momentsMenuRow(const QString& label) {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (KxMenuRow* r : top->findChildren<KxMenuRow*>())
            if (r->isVisible() && r->text() == label) return r;
    return nullptr;
}

// Clicks the menu row with that label once the menu shows it; false when it never does.
inline bool momentsMenuPick(const QString& label) {
    if (!waitUntil([&] { return momentsMenuRow(label) != nullptr; })) return false;
    QTest::qWait(200);   // the menu fades in before its rows take clicks
    QTest::mouseClick(momentsMenuRow(label), Qt::LeftButton);
    return true;
}

// Types text as key presses carrying it (keyClicks knows only Latin keys).
inline void momentsType(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

// Taps the friend with that user ID in the picker; false when the picker does not list them.
inline bool momentsTapFriend(MomentFriendPicker* picker, const QString& userID) {
    const QList<Person>& rows = picker->list()->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].userID == userID) {
            QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, picker->list()->rowRect(i).center());
            return true;
        }
    return false;
}

// The texts of the posts an account's feed holds, newest first.
inline QStringList momentsFeedTexts(MomentsWorld& w, const char* email) {
    QStringList out;
    for (const Moment& m : await(w.moments(email).feed()).items) out << m.text;
    return out;
}

// Alice's post of pictures stored on the backend ("山顶的风景"), as the feed and keyboard tests walk it.
inline void momentsPostPictures(MomentsWorld& w, int pictures) {
    QList<Json> images;
    for (int i = 0; i < pictures; ++i) images << MomentImage{w.stored(QStringLiteral("p/%1.jpg").arg(i)), 800, 600}.toJson();
    Json body = MomentsWorld::body(QStringLiteral("山顶的风景"));
    body["images"] = images;
    await(w.moments(dev::demo::kAlice).create(body));
}

// The media viewers the pages open, kept in viewers (each answered with an empty page).
inline void momentsRecordViewers(QList<MediaViewerArgs>& viewers) {
    QzRoutes::set(routes::kMediaViewer, [&viewers](const std::any& a) -> QWidget* {
        viewers << std::any_cast<MediaViewerArgs>(a);
        return new QWidget;
    });
}

} // namespace qz::test

