#include "common/messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kelm {
namespace {

TEST(Messages, EveryKeyHasOneWholeTitleAndText) {
    std::set<std::string> texts;
    for (int i = 0; i < kMessageIdCount; ++i) {
        const MessageText message = Message(static_cast<MessageId>(i));
        EXPECT_NE(std::string(message.title), "") << i;
        EXPECT_NE(std::string(message.text), "") << i;
        // No two keys share a text: a key that does is one failure named twice.
        EXPECT_TRUE(texts.insert(message.text).second) << i << ": " << message.text;
    }
}

TEST(Messages, TheTextsTheWindowsHaveAlwaysShown) {
    EXPECT_EQ(std::string(Message(MessageId::DataFileRead).title), "ファイル読込エラー");
    EXPECT_EQ(std::string(Message(MessageId::DataFileRead).text),
              "データファイルの読込に失敗しました。");
    EXPECT_EQ(std::string(Message(MessageId::NoCard).title), "PCカードエラー");
    EXPECT_EQ(std::string(Message(MessageId::NoCard).text), "PCcardが見あたりません");
    EXPECT_EQ(FillIn(Message(MessageId::ExportUnknownRate).text, "20"),
              "結果ファイルのサンプルレートのコードが、どのサンプルレートにも当たりません（20）");
    EXPECT_EQ(FillIn("no value here", "20"), "no value here");
}

}  // namespace
}  // namespace kelm
