#include "session/session_messages.h"

#include "common/messages.h"

namespace kelm {

UserMessage MessageFor(SessionError error) {
    switch (error) {
        case SessionError::None:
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
    }
    return {nullptr, nullptr};
}

}  // namespace kelm
