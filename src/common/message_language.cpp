#include "common/message_language.h"

#include <string_view>

#include "common/messages.h"

namespace kelm {

const char* InLanguage(const char* japanese, Language language) {
    if (language == Language::Japanese || japanese == nullptr) return japanese;
    // Compared by content: a text may reach here through a copy of the pointer or of the text.
    for (const messages::Twin& twin : messages::kEnglish) {
        if (std::string_view(twin.japanese) == japanese) return twin.english;
    }
    return japanese;
}

}  // namespace kelm
