#include "common/language.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/message_language.h"
#include "common/messages.h"

namespace kelm {
namespace {

struct LanguageCase {
    const char* name;
    std::map<std::string, std::string> environment;
    Language expected;
};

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
        const Language chosen = ChooseLanguage([&c](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(chosen, c.expected) << c.name;
    }
}

// True when the text holds a character of the Japanese scripts or their full-width forms.
bool HasJapanese(const std::string& utf8) {
    // Every such character is encoded in three bytes led by 0xE3 (U+3000-U+3FFF), 0xE4-0xE9
    // (CJK ideographs) or 0xEF 0xBC/0xBD (full-width forms).
    for (size_t i = 0; i + 1 < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        if ((b >= 0xE3 && b <= 0xE9) || (b == 0xEF && (next == 0xBC || next == 0xBD))) return true;
    }
    return false;
}

TEST(LanguageTest, EveryTwinIsWholeEnglish) {
    for (const messages::Twin& twin : messages::kEnglish) {
        ASSERT_NE(twin.english, nullptr) << twin.japanese;
        EXPECT_FALSE(std::string(twin.english).empty()) << twin.japanese;
        EXPECT_FALSE(HasJapanese(twin.english)) << twin.english;
        EXPECT_TRUE(HasJapanese(twin.japanese)) << "keyed by the Japanese original";
    }
}

TEST(LanguageTest, TextsComeInTheChosenLanguage) {
    // Japanese is the text itself, byte for byte.
    EXPECT_EQ(InLanguage(messages::kBadFrequency, Language::Japanese), messages::kBadFrequency);
    EXPECT_STREQ(InLanguage(messages::kBadFrequency, Language::English),
                 "Enter a valid frequency.");
    // Found by content, not only through the table's own pointer.
    const std::string copy = messages::kRateNotPicked;
    EXPECT_STREQ(InLanguage(copy.c_str(), Language::English), "Pick a sample rate from the list.");
    // A text without a twin yet stays as it is rather than vanishing.
    EXPECT_EQ(InLanguage(messages::kNoCard, Language::English), messages::kNoCard);
    EXPECT_EQ(LanguageCode(Language::English), "en");
    EXPECT_EQ(LanguageCode(Language::Japanese), "ja");
}

}  // namespace
}  // namespace kelm
