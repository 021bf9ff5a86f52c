#pragma once

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kelm {

// Installs Qt's own Japanese texts (file dialogs, standard buttons) into the running
// application, from the translations Qt was installed with. Both programs call it once after
// creating their application object. False when the translations are not installed: the
// standard dialogs then stay in English and nothing else changes.
inline bool InstallQtJapaneseTranslations() {
    // Lives as long as the application; Qt keeps only a pointer to it.
    static QTranslator translator;
    if (!translator.isEmpty()) return true;
    if (!translator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

}  // namespace kelm
