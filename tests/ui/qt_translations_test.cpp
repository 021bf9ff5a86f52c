#include "ui/qt_translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <string>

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

// The Japanese path installs no translation of the program's own: its texts are the originals.
TEST(QtTranslationsTest, TheProgramsTranslationIsFoundInTheBuildTree) {
    const QString folder = ProgramTranslationsFolder();
    ASSERT_FALSE(folder.isEmpty()) << "kelm_en.qm is built with kelm_ui";
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/kelm_en.qm")));
}

bool HasJapanese(const QString& text) {
    static const QRegularExpression japanese(
        QStringLiteral("[\\x{3000}-\\x{30FF}\\x{3400}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    return text.contains(japanese);
}

// The translation in the tree holds every text that the code wraps in tr(), each one finished:
// lupdate, run over the sources onto a copy, finds nothing new, unfinished or vanished.
TEST(QtTranslationsTest, TheEnglishTranslationIsCompleteAndCurrent) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("kelm_en.ts"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KELM_SOURCE_DIR "/translations/kelm_en.ts"), copy));
    QProcess lupdate;
    lupdate.setWorkingDirectory(QStringLiteral(KELM_SOURCE_DIR));
    lupdate.start(QStringLiteral(KELM_LUPDATE),
                  {"-no-obsolete", "-locations", "none", "-I", "src", "src", "-ts", copy});
    ASSERT_TRUE(lupdate.waitForFinished(60000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();

    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString source;
    int messages = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QStringLiteral("source")) source = xml.readElementText();
        if (xml.name() != QStringLiteral("translation")) continue;
        ++messages;
        const QString type = xml.attributes().value(QStringLiteral("type")).toString();
        const QString translation = xml.readElementText();
        const std::string where = source.toStdString();
        EXPECT_TRUE(type.isEmpty()) << type.toStdString() << ": " << where;
        EXPECT_FALSE(translation.trimmed().isEmpty()) << where;
        EXPECT_FALSE(HasJapanese(translation)) << where;
        // A placeholder lost in translation would drop the file name or the number.
        for (const QString& mark : {QStringLiteral("%1"), QStringLiteral("%2")})
            EXPECT_EQ(source.contains(mark), translation.contains(mark)) << where;
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(messages, 0);
}

}  // namespace
}  // namespace kelm
