#pragma once
// The pages behind moments settings and the audience of a post: the friend picker (one painted
// list, no widget per row), the audience page, the moments settings, the block and mute lists, and
// the tags with their editor. Every page checks it is still there after each wait (QPointer).

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "chat/moments_hub.h"
#include "moments/moment_audience.h"

class QLineEdit;
class QLabel;
class QVBoxLayout;

namespace qz {

class KxPage;
class KxTextButton;
class KxFaces;

// Registers the moments settings page under routes::kMomentsPrivacy (args: MomentsHub*).
void installMomentsPrivacyPages();

// The shared result box of a page whose answer is no Value: set before the page closes.
template <typename T> using MomentOutbox = std::shared_ptr<std::optional<T>>;

class MomentFriendList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kRow = 56;
    MomentFriendList(QWidget* parent = nullptr);
    void setRows(QList<Person> rows, const MomentPick* pick, QString empty);
    const QList<Person>& rows() const { return rows_; }
    QRect rowRect(int i) const;

Q_SIGNALS:
    void tapped(const QString& userID);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void relayout();
    QList<Person> rows_;
    const MomentPick* pick_ = nullptr;
    QString empty_;
    KxFaces* faces_;
};

// Chooses friends; closes with the list of picked friends' IDs (a Value list of texts).
class MomentFriendPicker : public QWidget {
    Q_OBJECT
public:
    MomentFriendPicker(MomentsHub* hub, QString title, QStringList picked, int max, QWidget* parent = nullptr);
    void _toggle(const QString& userID);
    const MomentPick& pick() const { return pick_; }
    QLineEdit* search() const { return search_; }
    MomentFriendList* list() const { return list_; }
    KxTextButton* doneButton() const { return done_; }
    // Pushes a picker on the context's navigator; none when it was left without "完成".
    static QCoro::Task<std::optional<QStringList>> open(QWidget* context, MomentsHub* hub, QString title,
                                                        QStringList picked, int max);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void render();
    QPointer<MomentsHub> hub_;
    MomentPick pick_;
    QLineEdit* search_;
    MomentFriendList* list_;
    KxTextButton* done_;
};

// A row of a settings list: title, grey subtitle, grey detail on the right, then a trailing
// control or a chevron.
class MomentSettingRow : public QWidget {
    Q_OBJECT
public:
    MomentSettingRow(QString title, QString subtitle = {}, QWidget* parent = nullptr);
    void setDetail(const QString& detail);
    // Round faces (shown name, face URL) drawn in place of the detail text, then "+more" when more
    // is above 0; the detail text stays the row's description for assistive tools.
    void setFaces(QList<QPair<QString, QString>> faces, int more);
    int faceCount() const { return int(faces_.size()); }
    int moreFaces() const { return moreFaces_; }
    void setTrailing(QWidget* trailing);
    void setGreyed(bool greyed);
    QString title() const { return title_; }
    QString detail() const { return detail_; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString title_, subtitle_, detail_;
    QList<QPair<QString, QString>> faces_;
    int moreFaces_ = 0;
    KxFaces* faceImages_ = nullptr;
    QWidget* trailing_ = nullptr;
    bool greyed_ = false;
};

class MomentAudiencePage : public QWidget {
    Q_OBJECT
public:
    MomentAudiencePage(MomentsHub* hub, MomentAudience audience, MomentOutbox<MomentAudience> out, QWidget* parent = nullptr);
    void _option(const QString& value);
    QCoro::Task<void> _loadTags();
    QCoro::Task<void> _pickFriends();
    void _done();
    const QString& visibility() const { return visibility_; }
    const QStringList& users() const { return users_; }
    const QStringList& chosenTags() const { return tags_; }
    QList<MomentSettingRow*> options() const { return options_; }
    QWidget* chooser() const { return chooser_; }
    KxTextButton* doneButton() const { return done_; }
    static QCoro::Task<std::optional<MomentAudience>> open(QWidget* context, MomentsHub* hub, MomentAudience audience);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void render();
    QPointer<MomentsHub> hub_;
    MomentOutbox<MomentAudience> out_;
    QString visibility_;
    QStringList users_, tags_;
    QList<MomentTag> loaded_;
    QList<MomentSettingRow*> options_;
    QWidget* chooser_ = nullptr;
    QVBoxLayout* chooserCol_ = nullptr;
    KxTextButton* done_;
};

class MomentsPrivacyPage : public QWidget {
    Q_OBJECT
public:
    explicit MomentsPrivacyPage(MomentsHub* hub, QWidget* parent = nullptr);
    QCoro::Task<void> _load();
    QCoro::Task<void> _save(Json map);
    QCoro::Task<void> _pickRange();
    QCoro::Task<void> _openList(QString kind);
    const std::optional<MomentPrefs>& prefs() const { return prefs_; }
    bool saving() const { return saving_; }
    MomentSettingRow* row(int i) const { return rows_.value(i); }
    QWidget* strangerSwitch() const { return switch_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void render();
    QPointer<MomentsHub> hub_;
    std::optional<MomentPrefs> prefs_;
    std::optional<QString> error_;
    bool saving_ = false;
    QList<MomentSettingRow*> rows_;
    QWidget* switch_ = nullptr;
    QWidget* body_;
    QLabel* status_;
    QWidget* spinner_ = nullptr;
    KxTextButton* retry_;
};

class MomentPeoplePage : public QWidget {
    Q_OBJECT
public:
    MomentPeoplePage(MomentsHub* hub, QString kind, QWidget* parent = nullptr);
    QCoro::Task<void> _load();
    QCoro::Task<void> _save(Json map);
    QCoro::Task<void> _edit();
    bool _block() const { return kind_ == QLatin1String("block"); }
    const QList<MomentPerson>& people() const { return people_; }
    bool loading() const { return loading_; }
    KxTextButton* addButton() const { return add_; }
    QList<KxTextButton*> removeButtons() const { return removes_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void setFrom(const MomentPrefs& prefs);
    void render();
    QPointer<MomentsHub> hub_;
    QString kind_;
    QList<MomentPerson> people_;
    bool loading_ = true;
    KxTextButton* add_;
    QList<KxTextButton*> removes_;
    QVBoxLayout* col_;
    QWidget* list_ = nullptr;
};

class MomentTagsPage : public QWidget {
    Q_OBJECT
public:
    explicit MomentTagsPage(MomentsHub* hub, QWidget* parent = nullptr);
    QCoro::Task<void> _load();
    QCoro::Task<void> _open(std::optional<MomentTag> tag);
    const QList<MomentTag>& tags() const { return tags_; }
    QList<MomentSettingRow*> rows() const { return rows_; }
    KxTextButton* newButton() const { return new_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void render();
    QPointer<MomentsHub> hub_;
    QList<MomentTag> tags_;
    bool loading_ = true;
    QList<MomentSettingRow*> rows_;
    KxTextButton* new_;
    QVBoxLayout* col_;
    QWidget* list_ = nullptr;
};

class MomentTagEditPage : public QWidget {
    Q_OBJECT
public:
    MomentTagEditPage(MomentsHub* hub, std::optional<MomentTag> tag, MomentOutbox<QList<MomentTag>> out,
                      QWidget* parent = nullptr);
    QString _label(const QString& userID) const;
    QCoro::Task<void> _pick();
    QCoro::Task<void> _save();
    QCoro::Task<void> _delete();
    QLineEdit* nameField() const { return name_; }
    const QStringList& members() const { return members_; }
    KxTextButton* saveButton() const { return save_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void render();
    QPointer<MomentsHub> hub_;
    std::optional<MomentTag> tag_;
    MomentOutbox<QList<MomentTag>> out_;
    QStringList members_;
    bool saving_ = false;
    QLineEdit* name_;
    QLabel* count_;
    QWidget* chips_;
    KxTextButton* save_;
};

} // namespace qz
