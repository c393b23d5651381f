#include "friendly_error.h"

#include <initializer_list>
#include <utility>

#include "shell/l10n.h"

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

// Every finished text of this table in the current language. A finished English (or other
// Latin-script) text handed back to the toast must stay as it is rather than become
// "the action did not complete", so finished texts are recognised before the Latin-letter rule.
bool isFinishedText(const QString& t) {
    for (const Row& r : kNames)
        if (L(QString::fromUtf8(r.text)) == t) return true;
    for (const Row& r : kRestrictions)
        if (L(QString::fromUtf8(r.text)) == t) return true;
    return false;
}

QString rule(const QString& raw) {
    const QString t = raw.trimmed();
    if (t.isEmpty()) return QString();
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
    if (hasAsciiLetter(t)) return isFinishedText(t) ? t : L(QStringLiteral("操作没有完成"));
    return t;
}

} // namespace

QString friendlyError(const QString& raw) { return rule(raw); }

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
