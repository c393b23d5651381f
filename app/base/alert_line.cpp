#include "alert_line.h"

#include <QStringList>

namespace qz {

namespace {

const QString kCleared = QStringLiteral("清空了聊天记录");
const QString kFriendsNow = QStringLiteral("你们现在已经是好友了");
const QString kFriendsLegacy = QStringLiteral("你们现在成为了好友");
const QString kWelcome = QStringLiteral("欢迎使用 Mivora。官方公告会出现在这里。");
const QString kCreated = QStringLiteral("%s 创建了%s");
const QString kGroupTitle = QStringLiteral("群组「%s」");
const QString kGroup = QStringLiteral("群组");
const QString kTtlOff = QStringLiteral("%s 关闭了自动清理聊天记录");
const QString kTtlSet = QStringLiteral("%s 设置了 %s后自动清理聊天记录");
const QString kMembers = QStringLiteral("群成员：%s");
const QString kInvited = QStringLiteral("%s 邀请 %s 加入了群组");
// Stored lists of names are joined with the source language's enumeration comma.
const QString kNameComma = QStringLiteral("、");

const QStringList& fixedLines() {
    static const QStringList lines{kCleared, kFriendsNow, kFriendsLegacy, kWelcome};
    return lines;
}

const QStringList& periodWords() {
    static const QStringList words{QStringLiteral("1 天"), QStringLiteral("1 周"), QStringLiteral("15 天"),
                                   QStringLiteral("30 天"), QStringLiteral("关闭")};
    return words;
}

const QStringList& namedPatterns() {
    static const QStringList patterns{
        QStringLiteral("%s 邀请 %s 加入了群组"), QStringLiteral("%s 加入了群组"),
        QStringLiteral("%s 清空了聊天记录"),     QStringLiteral("%s通过了您的好友申请"),
        QStringLiteral("%s 置顶了「%s」"),       QStringLiteral("%s 修改了群名称为「%s」"),
        QStringLiteral("%s 修改了群简介"),       QStringLiteral("%s 更换了群头像"),
        // The group type's notices are posted by the group page like the ones above.
        QStringLiteral("%s 把本群改为公开群，拿到群链接的人都能加入"),
        QStringLiteral("%s 把本群改为私有群，之前的群链接和邀请都已失效"),
    };
    return patterns;
}

// The text in any of the four languages: the source, its rendering now, or any table's entry.
bool isAnyForm(const QString& value, const QString& source) {
    if (value == source || value == L(source)) return true;
    for (QzLang lang : {QzLang::en, QzLang::ja, QzLang::zhHant}) {
        const QString e = qzEntry(lang, source);
        if (!e.isEmpty() && e == value) return true;
    }
    return false;
}

QString localizeDurationPhrase(const QString& phrase) {
    for (const QString& word : periodWords())
        // The last word, "关闭", is the period's off state.
        if (isAnyForm(phrase, word)) return word == periodWords().constLast() ? L(word, LSense::off) : L(word);
    return phrase;
}

// The bare name of a wrapped group title; empty for an unnamed group; none when not wrapped.
std::optional<QString> unwrapGroupTitle(const QString& title) {
    const auto name = takeL(title, kGroupTitle);
    if (name && name->size() == 1) return name->first();
    if (isAnyForm(title, kGroup)) return QString();
    return std::nullopt;
}

// A stored list of names joined again with the reader's language's own separator.
QString relistNames(const QString& names) { return names.split(kNameComma).join(L(kNameComma)); }

// A detail line: the members line in the reader's language, anything else as it is.
QString detailLine(const QString& d) {
    const auto members = takeL(d, kMembers);
    return members && members->size() == 1 ? L(kMembers, relistNames(members->first())) : d;
}

bool isFixedLine(const QString& head, const QString& line) {
    if (head == line || head == L(line) || matchesL(head, line)) return true;
    const auto values = takeL(head, line);
    return values && values->isEmpty();
}

QString joinLines(const QString& head, const QStringList& details) {
    QStringList all{head};
    all += details;
    return all.join(u'\n');
}

} // namespace

QString channelCardAlertLine(bool isPublic, const QString& name) {
    return isPublic ? L(QStringLiteral("[公开频道] %s"), name) : L(QStringLiteral("[私有频道邀请] %s"), name);
}

QString announceLine(const QString& text) {
    return isFixedLine(text.trimmed(), kWelcome) ? L(kWelcome) : text;
}

QString greetingLine(const QString& text) {
    for (const QString plain : {QStringLiteral("申请添加您为好友"), QStringLiteral("来自朋友圈")})
        if (matchesL(text.trimmed(), plain)) return L(plain);
    const QString fromGroup = QStringLiteral("来自群 %s");
    if (const auto group = takeL(text, fromGroup); group && group->size() == 1) return L(fromGroup, group->first());
    return text;
}

QString relocalizeService(const QString& stored) {
    const QString text = stored.trimmed();
    if (text.isEmpty()) return text;

    const QStringList lines = text.split(u'\n');
    const QString head = lines.first().trimmed();
    QStringList details;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString d = lines[i].trimmed();
        if (!d.isEmpty()) details << d;
    }

    // A fixed line with details is left to the steps below (and in practice comes back as it is).
    if (details.isEmpty()) {
        for (const QString& line : fixedLines()) {
            if (!isFixedLine(head, line)) continue;
            return L(line == kFriendsLegacy ? kFriendsNow : line);
        }
    }

    if (const auto v = takeL(head, kCreated); v && v->size() == 2) {
        QString title = v->at(1);
        if (const auto name = unwrapGroupTitle(title)) title = name->isEmpty() ? L(kGroup) : L(kGroupTitle, *name);
        QStringList out{L(kCreated, v->at(0), title)};
        for (const QString& d : details) out << detailLine(d);
        return out.join(u'\n');
    }

    if (const auto v = takeL(head, kTtlOff); v && v->size() == 1) return L(kTtlOff, v->at(0));
    if (const auto v = takeL(head, kTtlSet); v && v->size() == 2)
        return L(kTtlSet, v->at(0), localizeDurationPhrase(v->at(1)));

    if (const auto v = takeL(head, kInvited); v && v->size() == 2) {
        QStringList out{L(kInvited, v->at(0), relistNames(v->at(1)))};
        for (const QString& d : details) out << detailLine(d);
        return out.join(u'\n');
    }

    for (const QString& pattern : namedPatterns()) {
        const auto named = namedL(head, pattern);
        if (!named) continue;
        QStringList out{*named};
        for (const QString& d : details) out << detailLine(d);
        return out.join(u'\n');
    }

    return joinLines(head, details);
}

} // namespace qz
