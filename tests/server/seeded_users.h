#pragma once
// The backend's seeded accounts as the tests name them: their user IDs and e-mail addresses.

#include <QString>

#include "dev_fixture.h"

namespace qz::test {

inline const QString kAliceID = QString::fromLatin1(dev::demo::kAliceID);
inline const QString kBobID = QString::fromLatin1(dev::demo::kBobID);
inline const QString kCarolID = QString::fromLatin1(dev::demo::kCarolID);
inline const QString kAlice = QString::fromLatin1(dev::demo::kAlice);
inline const QString kBob = QString::fromLatin1(dev::demo::kBob);
inline const QString kCarol = QString::fromLatin1(dev::demo::kCarol);

} // namespace qz::test
