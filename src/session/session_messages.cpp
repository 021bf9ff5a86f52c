#include "session/session_messages.h"

#include "common/messages.h"

namespace kelm {

UserMessage MessageFor(SessionError error) {
    switch (error) {
        case SessionError::None:
        case SessionError::Cancelled:  // asked for by the user: nothing to tell
            break;
        case SessionError::NoCard:
            return {messages::kNoCardTitle, messages::kNoCard};
        case SessionError::SettingsRead:
            return {messages::kFileReadErrorTitle, messages::kSettingsFileReadFailed};
        case SessionError::SettingsWrite:
            return {messages::kFileWriteErrorTitle, messages::kSettingsFileWriteFailed};
        case SessionError::WaveformRead:
            return {messages::kFileReadErrorTitle, messages::kDataFileReadFailed};
        case SessionError::ResultsWrite:
            return {messages::kFileWriteErrorTitle, messages::kResultsFileWriteFailed};
        case SessionError::CardFailed:
            return {messages::kNoCardTitle, messages::kCardFailed};
    }
    return {nullptr, nullptr};
}

}  // namespace kelm
