/*
 * Builds the name, system and short code that describe this computer, and translates country names
 * for display. describeThisDevice derives the code from the device ID and takes the rest from the
 * installed provider, or from QSysInfo while none is set. Blank or failed answers end in the fixed
 * name of the build's platform.
 */
#include "device_label.h"

#include <QSysInfo>

#include "base/l10n.h"

namespace qz {

namespace {

DeviceInfoProvider& provider() {
    static DeviceInfoProvider p;
    return p;
}

DeviceInfo platformInfo() { return {QSysInfo::machineHostName(), QSysInfo::prettyProductName()}; }

struct Country {
    const char* key;
    const char* name;
};

const Country kCountries[] = {
    {"China", "中国"},          {"Hong Kong", "中国香港"},      {"Taiwan", "中国台湾"},    {"Macao", "中国澳门"},
    {"Japan", "日本"},          {"South Korea", "韩国"},        {"Korea", "韩国"},         {"United States", "美国"},
    {"United Kingdom", "英国"}, {"Singapore", "新加坡"},        {"Australia", "澳大利亚"}, {"Canada", "加拿大"},
    {"Germany", "德国"},        {"France", "法国"},             {"Thailand", "泰国"},      {"Vietnam", "越南"},
    {"Malaysia", "马来西亚"},   {"Indonesia", "印度尼西亚"},    {"Philippines", "菲律宾"}, {"India", "印度"},
    {"Russia", "俄罗斯"},
};

} // namespace

void setDeviceInfoProviderForTesting(DeviceInfoProvider p) { provider() = std::move(p); }

// "x9-f3c2" keeps "x9f3c2" and gives "F3C2"; "a-7" keeps "a7" and is padded to "00A7".
QString deviceCodeOf(const QString& deviceID) {
    QString kept;
    for (const QChar c : deviceID) {
        const ushort u = c.unicode();
        // Spelled out as ASCII ranges because QChar's own letter and digit tests also accept other
        // scripts.
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) kept.append(c);
    }
    if (kept.isEmpty()) return QStringLiteral("0000");
    if (kept.size() >= 4) return kept.right(4).toUpper();
    return kept.toUpper().rightJustified(4, QLatin1Char('0'));
}

QCoro::Task<DeviceSnapshot> describeThisDevice(QString deviceID) {
    DeviceSnapshot s;
    s.code = deviceCodeOf(deviceID);
    try {
        const DeviceInfo info = provider() ? provider()() : platformInfo();
        const QString computer = info.computerName.trimmed();
        const QString product = info.productName.trimmed();
        s.name = !computer.isEmpty() ? computer : !product.isEmpty() ? product : fallbackDeviceName();
        s.os = !product.isEmpty() ? product : fallbackDeviceName();
    } catch (...) {
        // The code was set before the try, so it survives a failed query. The system stays empty
        // here, whereas a blank product name in a successful answer gets the fallback name.
        s.name = fallbackDeviceName();
        s.os = QString();
    }
    co_return s;
}

bool isGenericDeviceName(const QString& name) {
    const QString t = name.trimmed();
    if (t.isEmpty()) return true;
    for (const char* n : {"iPhone", "iPad", "Android", "Mac", "Windows", "Linux"})
        if (t == QLatin1String(n)) return true;
    // These words are translated for display, so a name may arrive as the Chinese source or in the
    // current language; both count as generic.
    for (const char* n : {"网页", "电脑", "设备"}) {
        const QString source = QString::fromUtf8(n);
        if (t == source || t == L(source)) return true;
    }
    return false;
}

// The name of the desktop system this build runs on.
QString fallbackDeviceName() {
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("Mac");
#else
    return QStringLiteral("Linux");
#endif
}

QString countryLabel(const QString& country) {
    const QString t = country.trimmed();
    if (t.isEmpty()) return QString();
    // The match is exact and case-sensitive; a country outside the table is returned trimmed but
    // untranslated.
    for (const Country& c : kCountries)
        if (t == QLatin1String(c.key)) return L(QString::fromUtf8(c.name));
    return t;
}

} // namespace qz
