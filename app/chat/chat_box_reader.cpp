// Reading the chats box straight from its text. A busy account's box is several megabytes and is
// read at every start before the chats can show; building the whole document first costs many
// times what the box is worth, so the messages are read into their records as the text goes by.
// Everything else (odd values in odd places) becomes a small document and meets the same rules
// as the document reader. What is no valid JSON here is no valid JSON there either.

#include <QHash>
#include <QThread>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstring>
#include <cstdlib>
#include <locale.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_map>
#include <vector>

#include "chat/chat_box_parts.h"
#include "chat/chat_model.h"
#include "server/proto_min.h"

namespace qz::box {

namespace {

class Reader {
public:
    Reader(const char* begin, const char* end) : begin_(begin), p_(begin), end_(end) {}

    // threads: how many read the chats at once; 0 picks by the text's size.
    std::optional<QList<StoredChat>> box(int threads) {
        // A byte-order mark is skipped, as the document reader does.
        if (end_ - p_ >= 3 && uchar(p_[0]) == 0xEF && uchar(p_[1]) == 0xBB && uchar(p_[2]) == 0xBF) p_ += 3;
        ws();
        if (peek() != '{') return std::nullopt;
        if (threads <= 0) threads = end_ - begin_ < kSplitFrom ? 1 : std::clamp(QThread::idealThreadCount(), 1, kMaxThreads);
        // The members in their order: each chat is found by skipping its value and read after,
        // on as many threads as asked; everything else is read where it lies.
        std::vector<Member> found;
        const bool read = members([&](std::string_view name) {
            Member m{QString::fromUtf8(name.data(), qsizetype(name.size())), memberAt_};
            if (peek() == '{') {
                m.value = p_;
                if (threads > 1) {
                    if (!skipObject()) return false;
                } else {
                    m.chat.emplace();
                    if (!chatObject(*m.chat)) return false;
                }
                m.end = p_;
            } else if (!skipValue()) {
                return false;
            }
            found.push_back(std::move(m));
            return true;
        });
        if (!read) return std::nullopt;
        ws();
        // A NUL byte ends the text, as it does for the document reader.
        if (p_ != end_ && *p_ != '\0') return std::nullopt;
        if (threads > 1 && !readChats(found, threads)) return std::nullopt;

        QList<std::optional<StoredChat>> entries;
        QHash<QString, int> at;
        for (Member& m : found) {
            std::optional<StoredChat> entry = std::move(m.chat);
            if (entry) {
                entry->key = m.key;
                entry->storedAt = m.from - begin_;
                entry->storedSize = m.end - m.from;
            }
            // A key stored twice keeps its first place and its last value.
            if (const auto it = at.constFind(m.key); it != at.constEnd()) entries[*it] = std::move(entry);
            else {
                at.insert(m.key, int(entries.size()));
                entries << std::move(entry);
            }
        }
        QList<StoredChat> out;
        out.reserve(entries.size());
        for (auto& e : entries)
            if (e) out << std::move(*e);
        return out;
    }

private:
    struct Member {
        QString key;
        const char* from = nullptr;   // the key's quote
        const char* value = nullptr;  // the chat object's "{", or none for any other value
        const char* end = nullptr;
        std::optional<StoredChat> chat;  // once read
    };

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

    // Past the object whose "{" is next, without reading it: strings are stepped over, brackets
    // counted. Valid JSON ends where the reader would end it; anything else is found out when the
    // object is read.
    bool skipObject() {
        int depth = 0;
        while (p_ < end_) {
            const char c = *p_++;
            if (c == '"') {
                // To the next quote that no odd run of backslashes escapes.
                for (;;) {
                    const auto* q = static_cast<const char*>(std::memchr(p_, '"', std::size_t(end_ - p_)));
                    if (!q) return false;
                    const char* b = q;
                    while (b > p_ && b[-1] == '\\') --b;
                    p_ = q + 1;
                    if ((q - b) % 2 == 0) break;
                }
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return true;
            }
        }
        return false;
    }

    // Reads the chat objects found on `threads` threads, each over a run of them of about the same
    // size and each into its own member; false when any is no JSON.
    bool readChats(std::vector<Member>& found, int threads) {
        std::vector<Member*> objects;
        qsizetype bytes = 0;
        for (Member& m : found)
            if (m.value) {
                objects.push_back(&m);
                bytes += m.end - m.value;
            }
        threads = int(std::clamp<qsizetype>(qsizetype(objects.size()), 1, threads));
        std::vector<std::size_t> cuts{0};
        qsizetype acc = 0;
        for (std::size_t i = 0; i < objects.size() && int(cuts.size()) < threads; ++i) {
            acc += objects[i]->end - objects[i]->value;
            if (acc * threads >= bytes * qsizetype(cuts.size())) cuts.push_back(i + 1);
        }
        cuts.push_back(objects.size());
        const std::size_t runs = cuts.size() - 1;
        std::vector<char> ok(runs, 0);
        std::vector<std::thread> workers;
        const auto readRun = [&](std::size_t r) {
            // A reader of its own (its shared strings are touched by one thread only).
            Reader reader(begin_, end_);
            ok[r] = reader.readObjects(objects.data() + cuts[r], objects.data() + cuts[r + 1]);
        };
        for (std::size_t r = 1; r < runs; ++r) workers.emplace_back(readRun, r);
        readRun(0);
        for (std::thread& w : workers) w.join();
        return std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
    }

    bool readObjects(Member* const* from, Member* const* to) {
        try {
            for (; from != to; ++from) {
                Member& m = **from;
                p_ = m.value;
                // Inside the box's object, as when read in turn.
                depth_ = 1;
                m.chat.emplace();
                if (!chatObject(*m.chat) || p_ != m.end) return false;
            }
            return true;
        } catch (const std::exception&) {
            return false;
        }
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
                if (!(repeats(key) ? sharedString(s) : stringValue(s))) return false;
                setMessageField(f, key, &s, nullptr);
                return true;
            }
            Json v;
            if (!value(v)) return false;
            setMessageField(f, key, nullptr, &v);
            return true;
        });
    }

    // Keys whose values recur from message to message (the two sides, a sender's name, a kind):
    // each distinct value is one shared string, which saves an allocation per message and field.
    static bool repeats(std::string_view key) {
        return key == "sendID" || key == "recvID" || key == "groupID" || key == "senderName" || key == "serviceKind" ||
               key == "mediaKind" || key == "localStatus" || key == "quoteName";
    }
    bool sharedString(QString& out) {
        ws();
        // A value met before (the same bytes up to its closing quote, no escape) is taken as it
        // was decoded then, without decoding it again.
        const char* from = p_;
        const std::size_t left = std::size_t(end_ - from);
        const auto* close = left > 1 ? static_cast<const char*>(std::memchr(from + 1, '"', std::min(left - 1, kSharedMaxBytes))) : nullptr;
        const std::string_view raw = close ? std::string_view(from, std::size_t(close + 1 - from)) : std::string_view();
        const bool plain = close && std::memchr(from, '\\', raw.size()) == nullptr;
        if (plain)
            if (const auto it = shared_.find(raw); it != shared_.end()) {
                out = it->second;
                p_ = close + 1;
                return true;
            }
        if (!stringValue(out)) return false;
        if (plain) shared_.emplace(raw, out);
        return true;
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

    static constexpr qsizetype kSplitFrom = 256 * 1024;  // below it one thread reads faster
    static constexpr int kMaxThreads = 4;
    static constexpr std::size_t kSharedMaxBytes = 64;

    const char* begin_;
    const char* p_;
    const char* end_;
    std::unordered_map<std::string_view, QString> shared_;  // by the value's text as it lies in the box
    const char* memberAt_ = nullptr; // where the member being read starts (its key's quote)
    int depth_ = 0;
    bool failed_ = false;
};

} // namespace

std::optional<QList<StoredChat>> read(std::string_view utf8, int threads) {
    Reader r(utf8.data(), utf8.data() + utf8.size());
    return r.box(threads);
}

} // namespace qz::box
