#include "friendly_error.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <initializer_list>
#include <memory>
#include <utility>

#include "base/l10n.h"
#include "base/l10n_tables.h"

namespace qz {

namespace {

struct Row {
    const char* key;
    const char* text;
};

// Exact, case-sensitive server error names (whole trimmed text), in order.
const Row kNames[] = {
    {"BlockedByPeer", "你已经被对方拉黑"},
    {"AlreadyInBlackList", "已经在黑名单里"},
    {"AddBlackError", "拉黑没有成功"},
    {"AddBlackUserError", "拉黑没有成功"},
    {"RelationshipAlreadyError", "你们已经是好友"},
    {"CanNotAddYourselfError", "不能添加自己"},
    {"ArgsError", "填写的内容不对"},
    {"UserNotExistError", "没有这个用户"},
    {"UserNotFoundError", "没有这个用户"},
    {"RecordNotFoundError", "没有找到这条记录"},
    {"NotFriendError", "你们还不是好友"},
    {"NotInGroupYetError", "还不在这个群里"},
    {"DismissedAlreadyError", "这个群已经解散"},
    {"GroupNotFoundError", "没有这个群"},
    {"JoinGroupError", "暂时不能加入这个群"},
    {"AlreadyInGroupError", "已经在这个群里"},
    {"GroupCountLimitError", "这个群已经满了"},
    {"GroupMutedError", "群主已开启全员禁言"},
    {"GroupMemberMutedError", "你已被禁言"},
    {"NoPermissionError", "没有这个权限"},
    {"DuplicateKeyError", "已经存在了"},
    {"TokenExpiredError", "登录已过期，请重新登录"},
    {"TokenInvalidError", "登录已失效，请重新登录"},
    {"TokenNotExistError", "登录已失效，请重新登录"},
    {"TokenKickedError", "这个账号已在其他设备登录"},
    {"ConnOverMaxNumLimit", "同时在线设备太多了"},
    {"DatabaseError", "服务器忙，请稍后再试"},
    {"ServerInternalError", "服务器忙，请稍后再试"},
    {"CallbackError", "服务器忙，请稍后再试"},
    {"FileUploadedExpiredError", "文件已过期"},
    {"ErrVerifyCodeNotMatch", "验证码不对"},
    {"VerifyCodeNotMatch", "验证码不对"},
    {"ErrVerifyCodeExpired", "验证码已过期，请重新发送"},
    {"VerifyCodeExpired", "验证码已过期，请重新发送"},
    {"ErrVerifyCodeUsed", "验证码已使用，请重新发送"},
    {"VerifyCodeUsed", "验证码已使用，请重新发送"},
    {"ErrVerifyCodeSendFrequently", "发送太频繁，稍后再试"},
    {"VerifyCodeSendFrequently", "发送太频繁，稍后再试"},
    {"ErrAccountNotFound", "这个邮箱还没注册"},
    {"AccountNotFound", "这个邮箱还没注册"},
    {"ErrPassword", "邮箱或密码不对"},
    {"PasswordError", "邮箱或密码不对"},
    {"QzMomentInvalid", "内容不符合要求"},
    {"QzMomentGone", "这条朋友圈已经看不到了"},
    {"QzMomentNotFriend", "只有好友才能点赞和评论"},
    {"QzMomentBusy", "操作太频繁，请稍后再试"},
    {"QzBusy", "服务器繁忙，请稍后操作"},
    {"服务器繁忙，请稍后操作", "服务器繁忙，请稍后操作"},
    {"qznewdevice", "新设备需要邮箱验证码"},
    {"新设备需要邮箱验证码", "新设备需要邮箱验证码"},
};

// Restriction tokens (substring of the lower-cased text), in order.
const Row kRestrictions[] = {
    {"qzaccountmuted", "账号异常，暂时不能发消息。如有疑问，请联系官方客服邮箱（在「设置 > 版本信息」里）。"},
    {"qzaccountblocked", "账号异常，请联系官方客服邮箱（在「设置 > 版本信息」里）。"},
    {"qzpeerdeleted", "该账号已注销，不能再给他发消息"},
    {"qzsystemlimit", "系统限制，请联系官方客服邮箱（在「设置 > 版本信息」里）。"},
    {"qzgroupfrozen", "这个群已被暂时封禁，暂时不能发言"},
    {"qzgroupmuted", "全员禁言中"},
    {"qzgrouplocked", "系统错误，请联系客服"},
};

const char kNewDevice[] = "新设备需要邮箱验证码";

bool any(const QString& s, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (s.contains(QString::fromUtf8(w))) return true;
    return false;
}

// The source text, or its translation in the current language.
bool isLocal(const QString& text, const QString& source) { return text == source || text == L(source); }

bool hasChinese(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
    return false;
}

bool hasAsciiLetter(const QString& s) {
    for (const QChar c : s) {
        const ushort u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) return true;
    }
    return false;
}

// The texts L() gives in one language, looked up backwards: whole texts in a set, and texts with
// "%s" slots by their fixed parts, so a finished text is recognised with its slots filled too.
// Built once per language (and per set of tables) on first need.
class FinishedTexts {
public:
    FinishedTexts(QzLang lang, const L10nTable* own, const L10nTable* en) : lang_(lang), own_(own), en_(en) {
        QSet<QString> sources;
        for (const QString& k : qzTableKeys(QzLang::en)) sources.insert(k);
        for (const QString& k : qzTableKeys(lang)) sources.insert(k);
        // Compared as friendlyError sees them: trimmed.
        for (const QString& source : std::as_const(sources)) {
            const QString text = L(source).trimmed();
            if (text.isEmpty()) continue;
            if (!source.contains(QLatin1String("%s"))) {
                whole_.insert(text);
                continue;
            }
            const QStringList parts = text.split(QStringLiteral("%s"));
            if (parts.size() < 2 || !distinctive(parts)) continue;
            const int index = int(templates_.size());
            templates_.append(parts);
            if (!parts.first().isEmpty()) byFirst_[parts.first().front()].append(index);
            else if (!parts.last().isEmpty()) byLast_[parts.last().back()].append(index);
            else loose_.append(index);
        }
    }

    bool builtFor(QzLang lang, const L10nTable* own, const L10nTable* en) const {
        return lang_ == lang && own_ == own && en_ == en;
    }

    bool isWhole(const QString& text) const { return !text.isEmpty() && whole_.contains(text); }

    bool contains(const QString& text) const {
        if (text.isEmpty()) return false;
        if (whole_.contains(text)) return true;
        const auto tryAll = [&](const QList<int>& indexes) {
            for (int i : indexes)
                if (fits(text, templates_[i])) return true;
            return false;
        };
        return tryAll(byFirst_.value(text.front())) || tryAll(byLast_.value(text.back())) || tryAll(loose_);
    }

private:
    // Fixed parts that say little ("%s/%s", "ID %s", "~%s") would take almost any text for a
    // finished one: a template counts only with a few letters of its own.
    static bool distinctive(const QStringList& parts) {
        int letters = 0;
        for (const QString& p : parts)
            for (const QChar c : p)
                if (c.isLetter()) ++letters;
        return letters >= 4;
    }

    // The text is the template with every slot filled by at least one character. Taking each
    // inner part at its first place after the last is enough: an earlier place leaves the most
    // room for what follows.
    static bool fits(const QString& text, const QStringList& parts) {
        const QString& first = parts.first();
        const QString& last = parts.last();
        if (!text.startsWith(first)) return false;
        qsizetype at = first.size();
        for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
            const qsizetype found = text.indexOf(parts[i], at + 1);
            if (found < 0) return false;
            at = found + parts[i].size();
        }
        return text.size() - last.size() >= at + 1 && text.endsWith(last);
    }

    QzLang lang_;
    const L10nTable* own_;
    const L10nTable* en_;
    QSet<QString> whole_;
    QList<QStringList> templates_;
    QHash<QChar, QList<int>> byFirst_;
    QHash<QChar, QList<int>> byLast_;
    QList<int> loose_;
};

// The texts of the current language, rebuilt when the language or its tables change.
template <typename Fn>
bool withFinishedTexts(Fn&& fn) {
    static QMutex mutex;
    static std::unique_ptr<FinishedTexts> texts;
    const QzLang lang = qzLang();
    const L10nTable* own = &l10nTable(lang);
    const L10nTable* en = &l10nTable(QzLang::en);
    const QMutexLocker lock(&mutex);
    if (!texts || !texts->builtFor(lang, own, en)) texts = std::make_unique<FinishedTexts>(lang, own, en);
    return fn(*texts);
}

QString rule(const QString& raw) {
    const QString t = raw.trimmed();
    if (t.isEmpty()) return QString();
    // A whole text the app already made for the user (the toast runs every text through here once
    // more) stays as it is: the rules below are for raw failure texts and would turn, say, an
    // English "Microphone access needed" into "No microphone access".
    if (withFinishedTexts([&](const FinishedTexts& f) { return f.isWhole(t); })) return t;
    for (const Row& r : kNames)
        if (t == QString::fromUtf8(r.key)) return L(QString::fromUtf8(r.text));
    const QString s = t.toLower();
    for (const Row& r : kRestrictions)
        if (s.contains(QString::fromUtf8(r.key))) return L(QString::fromUtf8(r.text));
    if (s.contains(QLatin1String("cancel"))) return QString();
    if (s.contains(QLatin1String("no children")) || (s.contains(QLatin1String("pick from")) && s.contains(QLatin1String("child"))))
        return L(QStringLiteral("这里没有可选择的内容"));
    const bool denied = any(s, {"denied", "permission", "access"});
    if (s.contains(QLatin1String("camera")) && denied) return L(QStringLiteral("没有相机权限"));
    if (any(s, {"photo", "gallery", "album", "library"}) && denied) return L(QStringLiteral("没有相册权限"));
    if (s.contains(QLatin1String("microphone")) && denied) return L(QStringLiteral("没有麦克风权限"));
    if (any(s, {"permission denied", "access denied", "not authorized"})) return L(QStringLiteral("没有权限"));
    if (any(s, {"blockedbypeer", "blocked by peer"})) return L(QStringLiteral("你已经被对方拉黑"));
    if (any(s, {"alreadyinblacklist", "already in black"})) return L(QStringLiteral("已经在黑名单里"));
    if (any(s, {"addblack", "add_black", "add black"})) return L(QStringLiteral("拉黑没有成功"));
    if (any(s, {"timeout", "timed out", "time out"})) return L(QStringLiteral("请求超时，请稍后再试"));
    if (any(s, {"network is unreachable", "socketexception", "connection refused", "failed host lookup", "connection reset"}))
        return L(QStringLiteral("网络异常，请检查"));
    if (s.contains(QLatin1String("password")) && any(s, {"error", "wrong", "incorrect", "mismatch"}))
        return L(QStringLiteral("邮箱或密码不对"));
    if (s.contains(QLatin1String("token"))) return L(QStringLiteral("登录已失效，请重新登录"));
    if (any(s, {"verifycode", "verify code"})) {
        if (s.contains(QLatin1String("frequent"))) return L(QStringLiteral("发送太频繁，稍后再试"));
        if (s.contains(QLatin1String("expired"))) return L(QStringLiteral("验证码已过期，请重新发送"));
        if (s.contains(QLatin1String("used"))) return L(QStringLiteral("验证码已使用，请重新发送"));
        return L(QStringLiteral("验证码不对"));
    }
    if (any(s, {"email unregistered", "accountnotfound", "account not found"})) return L(QStringLiteral("这个邮箱还没注册"));
    if (hasChinese(t)) return L(t);
    // A finished text with its "%s" values filled in is known only by its fixed parts, which is
    // looser than a whole match, so it only keeps such a text from this last rule.
    if (hasAsciiLetter(t)) return isFinishedText(t) ? t : L(QStringLiteral("操作没有完成"));
    return t;
}

} // namespace

QString friendlyError(const QString& raw) { return rule(raw); }

bool isFinishedText(const QString& text) {
    const QString t = text.trimmed();
    return withFinishedTexts([&](const FinishedTexts& f) { return f.contains(t); });
}

bool isRestrictionText(const QString& text) {
    for (const Row& r : kRestrictions)
        if (isLocal(text, QString::fromUtf8(r.text))) return true;
    return false;
}

bool isNewDeviceLogin(const QString& text) {
    const QString source = QString::fromUtf8(kNewDevice);
    if (text.contains(source)) return true;
    const QString local = L(source);
    if (!local.isEmpty() && text.contains(local)) return true;
    return text.toLower().contains(QLatin1String("qznewdevice"));
}

} // namespace qz
