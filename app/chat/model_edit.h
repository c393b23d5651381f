#pragma once
// The chats as the data side changes them. ChatCore hands everyone the model read-only; a data
// domain that changes a chat or the list of chats takes the writable model here. Only the data side
// (app/chat) and the tests include this header: the build refuses it elsewhere, so the view-facing
// side and the views change the chats only through a data domain's named operations.

namespace qz {

class ChatCore;
class ChatModel;
class Thread;

class ModelEdit {
public:
    static ChatModel& model(ChatCore& core);
    // The open chat, or null.
    static Thread* active(ChatCore& core);
};

} // namespace qz
