/*
 * Runs ChooseLanguage against a table of fake environments, each a map from variable name to
 * value, looked up through a callback. The cases require that a KELM_LANGUAGE of en or ja wins;
 * otherwise the first named entry of LANGUAGE, then LC_ALL, LC_MESSAGES and LANG, in that order,
 * with empty values skipped. Unset, C and POSIX give Japanese, as does any value starting with ja;
 * every other language gives English.
 */
#include "common/language.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kelm {
namespace {

struct LanguageCase {
    const char* name;
    // Variables absent from this map read as unset.
    std::map<std::string, std::string> environment;
    Language expected;
};

// Every case has one expected language. A case that would fail under a looser rule, such as ca_ES
// looking like C, pins that rule down.
const LanguageCase kCases[] = {
    {"nothing set", {}, Language::Japanese},
    {"C", {{"LANG", "C"}}, Language::Japanese},
    {"C.UTF-8", {{"LANG", "C.UTF-8"}}, Language::Japanese},
    {"POSIX", {{"LC_ALL", "POSIX"}}, Language::Japanese},
    {"Japanese", {{"LANG", "ja_JP.UTF-8"}}, Language::Japanese},
    {"bare ja", {{"LANG", "ja"}}, Language::Japanese},
    {"English", {{"LANG", "en_US.UTF-8"}}, Language::English},
    {"German, not generated here", {{"LANG", "de_DE.UTF-8"}}, Language::English},
    {"modifier", {{"LANG", "ja_JP.eucJP@cjknarrow"}}, Language::Japanese},
    {"a language named like C is not C", {{"LANG", "ca_ES.UTF-8"}}, Language::English},
    {"LC_ALL before LANG", {{"LC_ALL", "en_GB.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, Language::English},
    {"LC_ALL before LC_MESSAGES",
     {{"LC_ALL", "C"}, {"LC_MESSAGES", "fr_FR.UTF-8"}},
     Language::Japanese},
    {"LC_MESSAGES before LANG",
     {{"LC_MESSAGES", "fr_FR.UTF-8"}, {"LANG", "ja_JP.UTF-8"}},
     Language::English},
    {"empty LC_ALL does not count", {{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, Language::English},
    {"LANGUAGE first", {{"LANGUAGE", "ja"}, {"LC_ALL", "en_US.UTF-8"}}, Language::Japanese},
    {"LANGUAGE's first entry",
     {{"LANGUAGE", "en_GB:ja"}, {"LANG", "ja_JP.UTF-8"}},
     Language::English},
    {"LANGUAGE's first named entry", {{"LANGUAGE", ":ja:en"}}, Language::Japanese},
    {"LANGUAGE of colons only is unset",
     {{"LANGUAGE", "::"}, {"LANG", "en_US.UTF-8"}},
     Language::English},
    {"KELM_LANGUAGE=en over Japanese",
     {{"KELM_LANGUAGE", "en"}, {"LANG", "ja_JP.UTF-8"}},
     Language::English},
    {"KELM_LANGUAGE=en over C", {{"KELM_LANGUAGE", "en"}}, Language::English},
    {"KELM_LANGUAGE=ja over English",
     {{"KELM_LANGUAGE", "ja"}, {"LANGUAGE", "en"}, {"LANG", "en_US.UTF-8"}},
     Language::Japanese},
    {"unknown KELM_LANGUAGE is ignored",
     {{"KELM_LANGUAGE", "xx"}, {"LANG", "en_US.UTF-8"}},
     Language::English},
};

TEST(LanguageTest, EnvironmentChoosesTheLanguage) {
    for (const LanguageCase& c : kCases) {
        // The lookup returns a pointer into the map held by kCases, which lasts for the whole
        // program, so the pointer stays valid. Names missing from the map give nullptr, the way an
        // unset variable does.
        const Language chosen = ChooseLanguage([&c](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        });
        // The case name tells which row failed, because every row goes through the same EXPECT.
        EXPECT_EQ(chosen, c.expected) << c.name;
    }
}

TEST(LanguageTest, LanguageCodesNameTheTranslationFiles) {
    // Each language maps to a fixed two-letter code.
    EXPECT_EQ(LanguageCode(Language::English), "en");
    EXPECT_EQ(LanguageCode(Language::Japanese), "ja");
}

}  // namespace
}  // namespace kelm
