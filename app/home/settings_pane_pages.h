#pragma once
// Stand-ins for the settings pages that other parts of the app build (edit profile, devices,
// privacy, blacklist, downloads), and for the pages of the notification, appearance and language
// settings until they are registered. Each takes the arguments its route names, shows them, does
// the least its real page does that the home screen relies on, and closes through its back
// button with no result.

#include <QWidget>

#include "chat/home_session.h"

namespace qz {

// The stand-in for a section's page.
QWidget* settingsStandIn(const HomeSession::SettingsChoice& choice);

} // namespace qz
