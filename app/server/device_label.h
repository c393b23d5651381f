#pragma once
// How this computer describes itself in the account's list of signed-in devices, and the display
// names of the countries an IP-geolocation lookup reports.

#include <QString>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

namespace qz {

struct DeviceSnapshot {
    QString name;  // the computer's name
    QString os;    // the system's product name
    QString code;  // the 4-character code of the installation's device ID
};

// The last 4 ASCII letters or digits of the device ID in upper case, "0"-padded on the left.
QString deviceCodeOf(const QString& deviceID);
QCoro::Task<DeviceSnapshot> describeThisDevice(QString deviceID);
bool isGenericDeviceName(const QString& name);
QString fallbackDeviceName();
QString countryLabel(const QString& country);

// The platform's answer for (computer name, product name); tests replace it. A thrown exception
// counts as a failed query.
struct DeviceInfo {
    QString computerName;
    QString productName;
};
using DeviceInfoProvider = std::function<DeviceInfo()>;
void setDeviceInfoProviderForTesting(DeviceInfoProvider provider);

} // namespace qz
