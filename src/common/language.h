#pragma once

#include <functional>
#include <string_view>

namespace kelm {

// The language every text of the programs is shown in. Japanese is the original: the code holds
// its texts, and English is their translation.
enum class Language { Japanese, English };

// Reads one environment variable; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The language the environment asks for. KELM_LANGUAGE=ja or en decides outright; otherwise the
// first of LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and LANG that is set and not empty,
// whether or not that locale is generated on this machine. Japanese ("ja", "ja_JP.UTF-8", ...)
// and the plain locales (C, C.UTF-8, POSIX, nothing set) give Japanese, any other language
// English: a user who set a language other than Japanese reads English better.
Language ChooseLanguage(const EnvironmentLookup& lookup);

// ChooseLanguage over this process's environment. Read afresh on every call, so that it always
// agrees with the environment the process runs in.
Language ProcessLanguage();

// The two-letter code of a language, as Qt's translation files are named: "ja" or "en".
std::string_view LanguageCode(Language language);

}  // namespace kelm
