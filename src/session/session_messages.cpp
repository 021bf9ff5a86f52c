#include "session/session_messages.h"

namespace kelm {

MessageId MessageIdFor(SessionError error) {
    switch (error) {
        case SessionError::None:
        case SessionError::NoCard:
            break;
        case SessionError::SettingsRead:
            return MessageId::SettingsFileRead;
        case SessionError::SettingsWrite:
            return MessageId::SettingsFileWrite;
        case SessionError::WaveformRead:
            return MessageId::DataFileRead;
        case SessionError::ResultsWrite:
            return MessageId::ResultsFileWrite;
    }
    return MessageId::NoCard;
}

UserMessage MessageFor(SessionError error) {
    if (error == SessionError::None) return {nullptr, nullptr};
    return Message(MessageIdFor(error));
}

}  // namespace kelm
