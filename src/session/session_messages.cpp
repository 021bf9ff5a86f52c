/*
 * Maps each SessionError to its key in the message table. MessageFor gives empty texts for None
 * and Cancelled, and the table's title and text for every other error.
 */
#include "session/session_messages.h"

namespace kelm {

MessageId MessageIdFor(SessionError error) {
    switch (error) {
        // None, Cancelled and NoCard all fall through to NoCard's own key.
        case SessionError::None:
        case SessionError::Cancelled:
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
        case SessionError::CardFailed:
            return MessageId::CardFailed;
    }
    return MessageId::NoCard;
}

UserMessage MessageFor(SessionError error) {
    // Cancelled was asked for by the user: nothing to tell.
    if (error == SessionError::None || error == SessionError::Cancelled) return {nullptr, nullptr};
    return Message(MessageIdFor(error));
}

}  // namespace kelm
