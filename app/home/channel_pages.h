#pragma once
// The channel pages the home screen opens: the list of my channels, creating a channel and a
// channel's information page (the join sheet is the invitations' sheet). Kept small: they do
// what the home screen needs of them and close with their results.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "chat/channel_state.h"
#include "server/channel_api.h"

class QLineEdit;
class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace qz {

// A searchable list of my channels (owned first) with a create button.
class ChannelListPage : public QWidget {
    Q_OBJECT
public:
    ChannelListPage(QList<ChannelInfo> channels, std::function<void(const ChannelInfo&)> pick,
                    std::function<void()> back, std::function<void()> create, QWidget* parent = nullptr);
    // The channels the search shows now.
    QList<ChannelInfo> shown() const { return shown_; }
    QLineEdit* search() const { return search_; }

Q_SIGNALS:
    // Without a pick callback a tap closes the page with the channel.
    void picked(const qz::ChannelInfo& channel);

private:
    void refill();
    QList<ChannelInfo> all_;
    QList<ChannelInfo> shown_;
    std::function<void(const ChannelInfo&)> pick_;
    QLineEdit* search_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

// Name, about and public or private; creates the channel and closes with it.
class CreateChannelPage : public QWidget {
    Q_OBJECT
public:
    explicit CreateChannelPage(Session session, QWidget* parent = nullptr);
    QLineEdit* nameField() const { return name_; }
    QLineEdit* aboutField() const { return about_; }
    QCheckBox* publicBox() const { return public_; }
    QWidget* createButton() const { return create_; }
    // Runs the create call (the button's tap).
    QCoro::Task<void> submit();

Q_SIGNALS:
    void created(const qz::ChannelInfo& channel);
    void cancelled();

private:
    ChannelApi api_;
    QLineEdit* name_ = nullptr;
    QLineEdit* about_ = nullptr;
    QCheckBox* public_ = nullptr;
    QWidget* create_ = nullptr;
    QLabel* error_ = nullptr;
    bool busy_ = false;
};

// A channel's information: title, kind and subscribers, description, link; join, mute, leave or
// delete. It closes with a ChannelPageResult or none.
class ChannelInfoPage : public QWidget {
    Q_OBJECT
public:
    ChannelInfoPage(Session session, ChannelInfo channel, std::function<void(const ChannelInfo&)> onChange,
                    std::function<void(const ChannelInfo&)> onShare,
                    std::function<void(const ChannelSubscriber&)> onSubscriber = {}, QWidget* parent = nullptr);
    const ChannelInfo& channel() const { return channel_; }
    QWidget* part(const QString& name) const { return findChild<QWidget*>(name); }
    // The owner's first page of subscribers (none for anybody else); completes once shown.
    QCoro::Task<void> loadSubscribers();
    const QList<ChannelSubscriber>& subscribers() const { return subscribers_; }

Q_SIGNALS:
    void closed(std::optional<qz::ChannelPageResult> result);

private:
    void build();
    static QCoro::Task<void> run(QPointer<ChannelInfoPage> self, QString action);
    ChannelApi api_;
    ChannelInfo channel_;
    std::function<void(const ChannelInfo&)> onChange_;
    std::function<void(const ChannelInfo&)> onShare_;
    std::function<void(const ChannelSubscriber&)> onSubscriber_;
    QList<ChannelSubscriber> subscribers_;
    qint64 subscriberTotal_ = 0;
};

} // namespace qz
