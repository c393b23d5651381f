#pragma once
// The auto-delete page of a chat: the period after which its messages and small notices are
// cleared, and for a group clearing the history at once. It stores nothing: the period and the
// clearing go to the opener's callbacks, which answer whether they took.

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include <QCoro/QCoroTask>

#include "base/picked_file.h"
#include "front/group_pages.h"

class QVBoxLayout;

namespace qz {

class AutoDeletePage : public QWidget {
    Q_OBJECT
public:
    explicit AutoDeletePage(AutoDeleteArgs args, QWidget* parent = nullptr);

    // The period shown as chosen.
    int days() const { return days_; }
    // The periods offered while `days` is chosen, in order: 7 only while it is the chosen one.
    static QList<int> offered(int days);
    static QString labelOf(int days);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rebuildRows();
    QCoro::Task<void> pick(int days);
    QCoro::Task<void> clear();

    AutoDeleteArgs args_;
    int days_ = 0;
    bool picking_ = false;
    bool clearing_ = false;
    QVBoxLayout* rows_ = nullptr;
};

// Gives a line or text field of a dialog the app's field look (filled, rounded, no border at rest,
// an accent border while focused), following the theme. A dialog lies over the window, outside
// the layers that carry the app's style sheet, so its fields would otherwise be the platform's.
void styleDialogField(QWidget* field);

// The bytes of a picture picked for a face or group photo: the ones the picker held, else the
// file read on a worker. A picture over the picker's in-memory limit (24 MiB), or a file that
// cannot be read, raises PickException with the text to show.
QCoro::Task<QByteArray> pickedPictureBytes(PickedFile file);
// Lets the user pick a picture for a face or group photo and reads it as above; a refused pick
// or picture is told by a toast over the context. None when the user gave up, the pick was
// refused or the context went away.
QCoro::Task<std::optional<QByteArray>> pickFacePicture(QPointer<QWidget> context);

} // namespace qz
