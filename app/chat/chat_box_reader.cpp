// Reading the chats box straight from its text. A busy account's box is several megabytes and is
// read at every start before the chats can show; building the whole document first costs many
// times what the box is worth, so the messages are read into their records as the text goes by.
// Everything else (odd values in odd places) becomes a small document and meets the same rules
// as the document reader. What is no valid JSON here is no valid JSON there either.

#include <QHash>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <nlohmann/json.hpp>

#include "chat/chat_box_parts.h"
#include "chat/chat_model.h"
#include "server/proto_min.h"

namespace qz::box {

namespace {

class Reader {
public:
    Reader(const char* begin, const char* end) : begin_(begin), p_(begin), end_(end) {}

    std::optional<QList<StoredChat>> box() {
        // A byte-order mark is skipped, as the document reader does.
        if (end_ - p_ >= 3 && uchar(p_[0]) == 0xEF && uchar(p_[1]) == 0xBB && uchar(p_[2]) == 0xBF) p_ += 3;
        ws();
        if (peek() != '{') return std::nullopt;
        QList<std::optional<StoredChat>> entries;
        QHash<QString, int> at;
        const bool read = members([&](std::string_view name) {
            const QString key = QString::fromUtf8(name.data(), qsizetype(name.size()));
            std::optional<StoredChat> entry;
            if (peek() == '{') {
                StoredChat chat;
                const char* from = memberAt_;
                if (!chatObject(chat)) return false;
                chat.key = key;
                chat.storedAt = from - begin_;
                chat.storedSize = p_ - from;
                entry = std::move(chat);
            } else if (!skipValue()) {
                return false;
            }
            // A key stored twice keeps its first place and its last value.
            if (const auto it = at.constFind(key); it != at.constEnd()) entries[*it] = std::move(entry);
            else {
                at.insert(key, int(entries.size()));
                entries << std::move(entry);
            }
            return true;
        });
        if (!read) return std::nullopt;
        ws();
        // A NUL byte ends the text, as it does for the document reader.
        if (p_ != end_ && *p_ != '\0') return std::nullopt;
        QList<StoredChat> out;
        out.reserve(entries.size());
        for (auto& e : entries)
            if (e) out << std::move(*e);
        return out;
    }

private:
    char peek() const { return p_ < end_ ? *p_ : '\0'; }
    void ws() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    bool eat(char c) {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    bool colon() {
        ws();
        return eat(':');
    }
    bool enter() { return ++depth_ <= kMaxJsonDepth; }
    void leave() { --depth_; }
    // After a member: true for ",", false at "}" (failed_ set on anything else).
    bool nextMember() {
        ws();
        if (eat(',')) {
            ws();
            return true;
        }
        if (!eat('}')) failed_ = true;
        return false;
    }
    bool nextElement() {
        ws();
        if (eat(',')) {
            ws();
            return true;
        }
        if (!eat(']')) failed_ = true;
        return false;
    }

    // Reads the object whose "{" is next, handing each member's key to member with the value next;
    // member reads the value and answers false when the text is no JSON.
    template <typename Member>
    bool members(Member&& member) {
        ++p_;
        if (!enter()) return false;
        ws();
        if (eat('}')) {
            leave();
            return true;
        }
        for (;;) {
            std::string_view key;
            std::string keyBuf;
            memberAt_ = p_;
            if (!keyString(key, keyBuf) || !colon()) return false;
            ws();
            if (!member(key)) return false;
            if (!nextMember()) break;
        }
        leave();
        return !failed_;
    }

    // The same for the array whose "[" is next: element reads each element.
    template <typename Element>
    bool elements(Element&& element) {
        ++p_;
        if (!enter()) return false;
        ws();
        if (eat(']')) {
            leave();
            return true;
        }
        for (;;) {
            ws();
            if (!element()) return false;
            if (!nextElement()) break;
        }
        leave();
        return !failed_;
    }

    bool skipValue() {
        Json ignored;
        return value(ignored);
    }

    bool chatObject(StoredChat& chat) {
        return members([&](std::string_view key) {
            if (key == "messages") {
                chat.messages.clear();
                chat.hasMessageList = peek() == '[';
                return chat.hasMessageList ? messageList(chat.messages) : skipValue();
            }
            if (std::optional<Json>* slot = chatSlot(chat, key)) {
                Json v;
                if (!value(v)) return false;
                *slot = std::move(v);
                return true;
            }
            return skipValue();
        });
    }

    bool messageList(QList<TextMessage>& out) {
        return elements([&] {
            if (peek() != '{') return skipValue();
            TextMessageFields f;
            if (!messageObject(f)) return false;
            out << finishStoredMessage(std::move(f));
            return true;
        });
    }

    bool messageObject(TextMessageFields& f) {
        return members([&](std::string_view key) {
            if (peek() == '"') {
                QString s;
                if (!stringValue(s)) return false;
                setMessageField(f, key, &s, nullptr);
                return true;
            }
            Json v;
            if (!value(v)) return false;
            setMessageField(f, key, nullptr, &v);
            return true;
        });
    }

    // ---- values

    bool value(Json& out) {
        ws();
        switch (peek()) {
        case '{':
            out = Json::object();
            return members([&](std::string_view key) {
                Json v;
                if (!value(v)) return false;
                out[std::string(key)] = std::move(v);
                return true;
            });
        case '[':
            out = Json::array();
            return elements([&] {
                Json v;
                if (!value(v)) return false;
                out.push_back(std::move(v));
                return true;
            });
        case '"': {
            std::string s;
            if (!rawString(s)) return false;
            out = std::move(s);
            return true;
        }
        case 't': return word("true", Json(true), out);
        case 'f': return word("false", Json(false), out);
        case 'n': return word("null", Json(nullptr), out);
        default: return number(out);
        }
    }

    bool word(std::string_view w, Json v, Json& out) {
        if (std::size_t(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return false;
        p_ += w.size();
        out = std::move(v);
        return true;
    }

    bool number(Json& out) {
        const char* start = p_;
        if (peek() == '-') ++p_;
        if (peek() == '0') {
            ++p_;
        } else if (peek() >= '1' && peek() <= '9') {
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        } else {
            return false;
        }
        bool real = false;
        if (peek() == '.') {
            real = true;
            ++p_;
            if (!(peek() >= '0' && peek() <= '9')) return false;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        if (peek() == 'e' || peek() == 'E') {
            real = true;
            ++p_;
            if (peek() == '+' || peek() == '-') ++p_;
            if (!(peek() >= '0' && peek() <= '9')) return false;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        if (!real) {
            if (*start == '-') {
                qint64 v = 0;
                const auto r = std::from_chars(start, p_, v);
                if (r.ec == std::errc() && r.ptr == p_) {
                    out = Json(v);
                    return true;
                }
            } else {
                quint64 v = 0;
                const auto r = std::from_chars(start, p_, v);
                if (r.ec == std::errc() && r.ptr == p_) {
                    out = Json(v);
                    return true;
                }
            }
            // Too large for an integer: a real number, as the document reader makes it.
        }
        const std::string literal(start, p_);
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        out = Json(strtod_l(literal.c_str(), nullptr, c));
        return true;
    }

    // A key: a view of the text when it holds no escape, else decoded into buf.
    bool keyString(std::string_view& key, std::string& buf) {
        ws();
        if (peek() != '"') return false;
        const char* s = p_ + 1;
        const char* q = s;
        while (q < end_ && *q != '"' && *q != '\\' && uchar(*q) >= 0x20 && uchar(*q) < 0x80) ++q;
        if (q < end_ && *q == '"') {
            key = std::string_view(s, std::size_t(q - s));
            p_ = q + 1;
            return true;
        }
        if (!rawString(buf)) return false;
        key = buf;
        return true;
    }

    bool stringValue(QString& out) {
        ws();
        if (peek() != '"') return false;
        const char* s = p_ + 1;
        const char* q = s;
        bool ascii = true;
        while (q < end_ && *q != '"' && *q != '\\') {
            const uchar c = uchar(*q);
            if (c < 0x20) return false;
            if (c >= 0x80) ascii = false;
            ++q;
        }
        if (q < end_ && *q == '"') {
            if (ascii) {
                out = QString::fromLatin1(s, qsizetype(q - s));
                p_ = q + 1;
                return true;
            }
            // No escape: checked as UTF-8 where it lies and decoded in one go (most texts of a
            // box that are not ASCII are just that).
            for (const char* c = s; c < q;) {
                if (uchar(*c) < 0x80) {
                    ++c;
                    continue;
                }
                const int n = utf8Length(reinterpret_cast<const uchar*>(c));
                if (n == 0 || c + n > q) return false;
                c += n;
            }
            out = QString::fromUtf8(s, qsizetype(q - s));
            p_ = q + 1;
            return true;
        }
        std::string buf;
        if (!rawString(buf)) return false;
        out = QString::fromUtf8(buf.data(), qsizetype(buf.size()));
        return true;
    }

    // A string in full: escapes decoded and its UTF-8 checked.
    bool rawString(std::string& out) {
        if (!eat('"')) return false;
        out.clear();
        while (p_ < end_) {
            const uchar c = uchar(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                ++p_;
                if (p_ >= end_) return false;
                const char e = *p_++;
                switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    int cp = hex4();
                    if (cp < 0) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (!(end_ - p_ >= 2 && p_[0] == '\\' && p_[1] == 'u')) return false;
                        p_ += 2;
                        const int low = hex4();
                        if (low < 0xDC00 || low > 0xDFFF) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return false;
                    }
                    appendUtf8(out, cp);
                    break;
                }
                default: return false;
                }
                continue;
            }
            if (c < 0x80) {
                out += char(c);
                ++p_;
                continue;
            }
            const int n = utf8Length(reinterpret_cast<const uchar*>(p_));
            if (n == 0) return false;
            out.append(p_, std::size_t(n));
            p_ += n;
        }
        return false;
    }

    int hex4() {
        if (end_ - p_ < 4) return -1;
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = *p_++;
            v <<= 4;
            if (h >= '0' && h <= '9') v |= h - '0';
            else if (h >= 'a' && h <= 'f') v |= h - 'a' + 10;
            else if (h >= 'A' && h <= 'F') v |= h - 'A' + 10;
            else return -1;
        }
        return v;
    }

    static void appendUtf8(std::string& out, int cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    // The length of the well-formed UTF-8 sequence at s (RFC 3629), 0 when it is not one.
    int utf8Length(const uchar* s) const {
        const auto left = end_ - reinterpret_cast<const char*>(s);
        const auto cont = [&](int i, uchar lo = 0x80, uchar hi = 0xBF) { return i < left && s[i] >= lo && s[i] <= hi; };
        const uchar c = s[0];
        if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
        if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
        if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
        if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
        if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
        if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
        if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
        return 0;
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    const char* memberAt_ = nullptr; // where the member being read starts (its key's quote)
    int depth_ = 0;
    bool failed_ = false;
};

} // namespace

std::optional<QList<StoredChat>> read(std::string_view utf8) {
    Reader r(utf8.data(), utf8.data() + utf8.size());
    return r.box();
}

} // namespace qz::box
