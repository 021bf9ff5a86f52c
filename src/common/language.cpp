/*
 * Picks the language of the programs' texts from environment variables read through a lookup
 * function. An explicit override is checked first, then the first entry of a preference list, then
 * the usual locale variables, with Japanese when none of them gives an answer. Locale names are
 * cut to their language part before they are compared, so territory, encoding and modifier never
 * matter.
 */
#include "common/language.h"

#include <cstdlib>

namespace kelm {

namespace {

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

// The language part of a locale name: "ja" of "ja_JP.UTF-8@euro", "C" of "C.UTF-8".
std::string_view LanguagePart(std::string_view locale) {
    // With none of the three separators present, find_first_of gives npos and substr keeps the
    // whole name.
    return locale.substr(0, locale.find_first_of("_.@"));
}

Language FromLocaleName(std::string_view locale) {
    const std::string_view language = LanguagePart(locale);
    // Example: "C.UTF-8" cuts to "C" and gives Japanese; "de_DE.UTF-8" cuts to "de" and gives
    // English.
    if (language == "ja" || language == "C" || language == "POSIX") return Language::Japanese;
    return Language::English;
}

// LANGUAGE is a list of languages in order of preference, "en_GB:en"; its first named entry
// counts.
std::string_view FirstEntry(std::string_view list) {
    while (!list.empty()) {
        const size_t colon = list.find(':');
        const std::string_view entry = list.substr(0, colon);
        if (!entry.empty()) return entry;
        // A list made only of colons, such as "::", ends here with no entry, and ChooseLanguage
        // moves on to LC_ALL.
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return {};
}

}  // namespace

Language ChooseLanguage(const EnvironmentLookup& lookup) {
    // Any value other than "ja" or "en" is ignored, and the checks below run.
    if (const char* forced = lookup("KELM_LANGUAGE"); IsSet(forced)) {
        const std::string_view code(forced);
        if (code == "ja") return Language::Japanese;
        if (code == "en") return Language::English;
    }
    if (const char* list = lookup("LANGUAGE"); IsSet(list)) {
        const std::string_view first = FirstEntry(list);
        if (!first.empty()) return FromLocaleName(first);
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = lookup(name); IsSet(value)) return FromLocaleName(value);
    }
    return Language::Japanese;
}

Language ProcessLanguage() {
    return ChooseLanguage([](const char* name) { return std::getenv(name); });
}

std::string_view LanguageCode(Language language) {
    return language == Language::English ? "en" : "ja";
}

}  // namespace kelm
