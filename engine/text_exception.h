#pragma once
// The one base of the exceptions whose text is meant for the user (or at least for a reader):
// a server call that failed, a send that did not go through, a malformed body. Callers catch the
// concrete type they expect; the base only carries the text.

#include <QByteArray>
#include <QString>
#include <exception>
#include <utility>

namespace qz {

class TextException : public std::exception {
public:
    explicit TextException(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

} // namespace qz
