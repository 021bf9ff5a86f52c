/*
 * Checks the message table for every MessageId in both languages. Every key must have a non-empty
 * title and text, Japanese script must appear only in the Japanese ones, the two languages must
 * have the same number of {} placeholders (at most one), and no two keys may share a text. It then
 * pins exact texts and the way FillIn and BlockRange build a message.
 */
#include "common/messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/japanese_text.h"

namespace kelm {
namespace {

using testing::HasJapanese;

// Counts non-overlapping "{}" pairs. The search goes on two characters after each match, so "{}{}"
// counts 2 and "{{}}" counts 1, found at index 1.
int Placeholders(const std::string& text) {
    int count = 0;
    for (std::size_t at = text.find("{}"); at != std::string::npos; at = text.find("{}", at + 2))
        ++count;
    return count;
}

TEST(Messages, EveryKeyHasOneWholeTitleAndTextInBothLanguages) {
    std::set<std::string> japanese_texts, english_texts;
    // The loop covers ids 0 to kMessageIdCount-1, so the ids must be contiguous from zero.
    for (int i = 0; i < kMessageIdCount; ++i) {
        const auto id = static_cast<MessageId>(i);
        const MessageText japanese = Message(id, Language::Japanese);
        const MessageText english = Message(id, Language::English);
        SCOPED_TRACE(::testing::Message() << "key " << i << ": " << japanese.text);
        EXPECT_TRUE(HasJapanese(japanese.title));
        EXPECT_TRUE(HasJapanese(japanese.text));
        EXPECT_NE(std::string(english.title), "");
        EXPECT_NE(std::string(english.text), "");
        EXPECT_FALSE(HasJapanese(english.title)) << english.title;
        EXPECT_FALSE(HasJapanese(english.text)) << english.text;
        // A translation keeps the value the original names, whole.
        EXPECT_EQ(Placeholders(english.text), Placeholders(japanese.text)) << english.text;
        // FillIn takes a single value, so a text may hold at most one placeholder.
        EXPECT_LE(Placeholders(japanese.text), 1);
        // No two keys share a text: a key that does is one failure named twice.
        EXPECT_TRUE(japanese_texts.insert(japanese.text).second);
        EXPECT_TRUE(english_texts.insert(english.text).second) << english.text;
    }
    // A key outside the table gives empty texts rather than another key's.
    EXPECT_STREQ(Message(static_cast<MessageId>(kMessageIdCount), Language::English).text, "");
}

TEST(Messages, TheTextsTheWindowsHaveAlwaysShown) {
    EXPECT_STREQ(Message(MessageId::DataFileRead, Language::Japanese).title, "ファイル読込エラー");
    EXPECT_STREQ(Message(MessageId::DataFileRead, Language::Japanese).text,
                 "データファイルの読込に失敗しました。");
    EXPECT_STREQ(Message(MessageId::NoCard, Language::Japanese).title, "PCカードエラー");
    EXPECT_STREQ(Message(MessageId::NoCard, Language::Japanese).text, "PCcardが見あたりません");
    // FillIn puts "20" where the {} stands.
    EXPECT_EQ(FillIn(Message(MessageId::ExportUnknownRate, Language::Japanese).text, "20"),
              "結果ファイルのサンプルレートのコードが、どのサンプルレートにも当たりません（20）");
    // BlockRange(0, 7, ...) builds the value that fills the message's one placeholder.
    EXPECT_EQ(FillIn(Message(MessageId::AskAnalyzePartialMemory, Language::Japanese).text,
                     BlockRange(0, 7, Language::Japanese)),
              "結果ファイルはメモリの一部（ブロック0〜7）だけに記録されています。定常状態の記録で"
              "はないため、周波数応答が数%ずれます。このまま解析しますか？");
    // A text without a placeholder comes back unchanged, and the value is dropped.
    EXPECT_EQ(FillIn("no value here", "20"), "no value here");
}

TEST(Messages, EnglishReadsAsAnInstrumentManualDoes) {
    EXPECT_STREQ(Message(MessageId::BadSampleRate, Language::English).title, "Input Error");
    EXPECT_STREQ(Message(MessageId::BadSampleRate, Language::English).text,
                 "Enter a valid sample rate.");
    EXPECT_EQ(FillIn(Message(MessageId::ResultsPartialMemory, Language::English).text,
                     BlockRange(0, 7, Language::English)),
              "The results file was recorded in part of the memory only (memory blocks 0-7). It "
              "is not a steady-state recording: its frequency response is a few percent off.");
}

}  // namespace
}  // namespace kelm
