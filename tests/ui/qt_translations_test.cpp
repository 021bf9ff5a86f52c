#include "ui/qt_translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>

namespace kelm {
namespace {

// The file dialog's and the standard buttons' texts come out in Japanese once installed.
TEST(QtTranslationsTest, StandardDialogTextsSpeakJapanese) {
    ASSERT_TRUE(InstallQtJapaneseTranslations());
    EXPECT_TRUE(InstallQtJapaneseTranslations()) << "a second call keeps the first translator";

    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:").toStdString(), "アドレス:");

    QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().toStdString(), "キャンセル");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Open)->text().toStdString(), "開く");
}

}  // namespace
}  // namespace kelm
