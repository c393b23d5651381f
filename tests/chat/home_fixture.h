#pragma once
// What the home session suites share: the seeded accounts' IDs, their chats, and history stored
// in the backend before anyone signs in.

#include "../server/seeded_texts.h"
#include "session_fixture.h"

namespace qz::test {

inline const QString kAliceID = QString::fromLatin1(dev::demo::kAliceID);
inline const QString kBobID = QString::fromLatin1(dev::demo::kBobID);
inline const QString kCarolID = QString::fromLatin1(dev::demo::kCarolID);

inline Thread* chatOf(Account& a, const QString& key) { return a.session->model().threads.find(key); }

} // namespace qz::test
