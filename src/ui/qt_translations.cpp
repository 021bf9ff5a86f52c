#include "ui/qt_translations.h"

#include <QDir>
#include <QFileInfo>

namespace kelm {

namespace {

const QString kTranslationName = QStringLiteral("kelm_en.qm");

}  // namespace

QString ProgramTranslationsFolder() {
    // Installed first: an installed program never reads a build tree that happens to exist.
    const QString candidates[] = {
        QDir(QCoreApplication::applicationDirPath())
            .filePath(QStringLiteral(KELM_BIN_TO_TRANSLATIONS_DIR)),
        QStringLiteral(KELM_BUILD_TRANSLATIONS_DIR),
    };
    for (const QString& folder : candidates) {
        if (QFileInfo::exists(QDir(folder).filePath(kTranslationName)))
            return QDir::cleanPath(folder);
    }
    return {};
}

bool InstallTranslations(Language language) {
    if (language == Language::Japanese) return InstallQtJapaneseTranslations();
    // Lives as long as the application; Qt keeps only a pointer to it.
    static QTranslator translator;
    if (!translator.isEmpty()) return true;
    const QString folder = ProgramTranslationsFolder();
    if (folder.isEmpty() || !translator.load(QDir(folder).filePath(kTranslationName))) return false;
    return QCoreApplication::installTranslator(&translator);
}

}  // namespace kelm
