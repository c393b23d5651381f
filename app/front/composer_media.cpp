// The media side of the composer: the attach menu and its picks, the media composer with the
// files picked, dropped or pasted, and the album it sends with the open chat's reply.

#include "front/composer.h"

#include <QPointer>
#include <algorithm>

#include "base/l10n.h"
#include "bridge/album_sheet.h"
#include "bridge/platform_bridge_io.h"
#include "chat/media_sending.h"
#include "clock.h"
#include "front/home_core.h"
#include "front/home_view.h"

namespace qz {

namespace {

// Picked files go to openComposer, and the view hands the final choice back through albumUpload to
// sendAlbum, which sends the files one after another. Menus, pickers and uploads suspend these
// flows, so a flow that goes on using the session checks a QPointer to it after resuming. The
// reply and the correction state are copied into the options of each send. An album answers
// nullopt when there is nothing to report, and otherwise the text that stopped it.
QCoro::Task<std::optional<QString>> albumUpload(QPointer<HomeCore> self, QList<PickedFile> files, QString caption) {
    if (!self) co_return std::nullopt;
    const std::optional<QString> answer = co_await self->composer().sendAlbum(files, caption);
    co_return answer;
}

} // namespace

MediaSending::PickedOptions Composer::sendOptions() const {
    MediaSending::PickedOptions o;
    o.replyTo = replyTo_;
    o.correcting = correcting_;
    return o;
}

QCoro::Task<void> Composer::sendVoiceDraft() { co_await session_.mediaSending().sendVoiceDraft(sendOptions()); }

QCoro::Task<void> Composer::attachSheet(std::function<QRect()> anchor) {
    QPointer<HomeCore> self(&session_);
    // The desktop has no on-screen keyboard to wait for.
    const QRect rect = anchor ? anchor() : QRect();
    // A missing anchor leaves the rectangle empty, so it ends here too and no menu opens.
    if (!rect.isValid() || rect.isEmpty() || !session_.mounted()) co_return;
    const std::optional<int> row = co_await session_.view()->attachMenu(rect);
    if (!self || !session_.mounted() || !row) co_return;
    const QList<MediaSending::AttachRow> rows = MediaSending::attachRows();
    // The menu's answer is used as an index into attachRows(), so it is held to the list's bounds
    // before the kind is read.
    if (*row < 0 || *row >= rows.size()) co_return;
    const QString kind = rows[*row].kind;
    if (kind == u"album") {
        QList<PickedFile> files;
        // The error text is kept until after the session check, because the session may have gone
        // while the picker was open. An empty message shows no toast.
        std::optional<QString> error;
        try {
            files = co_await pickFromAlbum();
        } catch (const PickException& e) {
            error = e.message();
        }
        if (!self || !session_.mounted()) co_return;
        if (error && !error->isEmpty()) session_.toast(*error);
        else if (!files.isEmpty()) openComposer(files);
        co_return;
    }
    std::optional<PickedFile> file;
    std::optional<QString> error;
    try {
        file = co_await pickLocalFile(kind);
    } catch (const PickException& e) {
        error = e.message();
    }
    if (!self) co_return;
    usePicked(std::move(file), std::move(error));
}

void Composer::usePicked(std::optional<PickedFile> file, std::optional<QString> error) {
    if (file) {
        openComposer({*file});
        return;
    }
    if (error && !error->isEmpty()) session_.toast(*error);
}

void Composer::openComposer(QList<PickedFile> files) {
    if (!session_.mounted() || files.isEmpty()) return;
    QPointer<HomeCore> self(&session_);
    // The callback captures the guarded session pointer, not this composer: called after the
    // session is gone, it answers nullopt.
    session_.view()->openComposer(files.mid(0, MediaSending::kAlbumMost), [self](QString caption, QList<PickedFile> chosen) {
        return albumUpload(self, chosen, caption);
    });
}

QCoro::Task<std::optional<QString>> Composer::sendAlbum(QList<PickedFile> files, QString caption) {
    QPointer<HomeCore> self(&session_);
    if (correcting_) co_return MediaSending::busyText();
    files = files.mid(0, MediaSending::kAlbumMost);
    if (files.isEmpty()) co_return L(QStringLiteral("没有可以发送的内容"));
    const int count = int(files.size());
    static qint64 lastAlbum = 0;
    // Ids keep rising within the process even when the clock stands still or steps back: with
    // lastAlbum at 5000 and a clock reading of 5, the next is 5001. A single file advances the
    // counter too but gets an empty album id.
    lastAlbum = std::max(Clock::now() * 1000, lastAlbum + 1);
    const QString albumId = count >= 2 ? QStringLiteral("a") + QString::number(lastAlbum) : QString();
    for (int i = 0; i < count; ++i) {
        const QString kind = mediaKindOf(files[i]);
        const PickedFile file = files[i];
        // Built anew for each file, so a reply or correction that changed during the previous wait
        // is seen.
        MediaSending::PickedOptions o = sendOptions();
        o.albumCount = count;
        o.albumId = albumId;
        o.albumIndex = i;
        // With three files, indexes 0 and 1 go out without a caption and index 2 carries it.
        o.caption = i == count - 1 ? caption : QString();
        o.enqueue = true;
        const std::optional<QString> answer = co_await session_.mediaSending().sendPicked(kind, file, o);
        if (!self) co_return std::nullopt;
        // The first refusal ends the album; files already handed over are not taken back here.
        if (answer) co_return answer;
    }
    co_return std::nullopt;
}

} // namespace qz
