#pragma once

#include "common/language.h"

namespace kelm {

// A fixed text of messages.h in the given language: its English twin from messages::kEnglish, or
// the text itself in Japanese. A text without a twin stays Japanese in both languages, so that a
// missing twin shows as Japanese instead of as nothing.
const char* InLanguage(const char* japanese, Language language);

// InLanguage in the language this process's environment asks for.
inline const char* Localized(const char* japanese) {
    return InLanguage(japanese, ProcessLanguage());
}

}  // namespace kelm
