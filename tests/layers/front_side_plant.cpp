// The view-facing side's view of the chats: it reads them and asks a data domain to change them. A
// planted write through the model's read accessor must not compile, nor may the view-facing side
// read the data side's writable handle.

#include "chat/chats.h"
#include "front/home_core.h"
#ifdef PLANT_EDIT
#include "chat/model_edit.h"
#endif

void plantedWrite(qz::HomeCore& core, const QString& key) {
    if (const qz::Thread* chat = core.model().thread(key)) core.chats().retitle(chat->key(), QStringLiteral("x"));
#ifdef PLANT_WRITE
    core.model().thread(key)->setTitle(QStringLiteral("x"));
#endif
}
