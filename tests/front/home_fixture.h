#pragma once
// What the home session suites share: the seeded accounts' IDs, their chats, and history stored
// in the backend before anyone signs in.

#include "../server/seeded_texts.h"
#include "../server/seeded_users.h"
#include "chat/model_edit.h"
#include "session_fixture.h"

namespace qz::test {

inline Thread* chatOf(Account& a, const QString& key) { return ModelEdit::model(*a.session).thread(key); }

} // namespace qz::test

// The devices list a login reply carries, as test data rows.
Q_DECLARE_METATYPE(QList<qz::LoginDevice>)
