#pragma once

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

#include "common/language.h"

namespace kelm {

// Installs Qt's own Japanese texts (file dialogs, standard buttons) into the running
// application, from the translations Qt was installed with. False when the translations are not
// installed: the standard dialogs then stay in English and nothing else changes.
inline bool InstallQtJapaneseTranslations() {
    // Lives as long as the application; Qt keeps only a pointer to it.
    static QTranslator translator;
    if (!translator.isEmpty()) return true;
    if (!translator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

// The folder holding the programs' own compiled translations (kelm_en.qm): the installed one
// beside the programs, or else the build tree's when a program runs uninstalled. Empty when
// neither holds them.
QString ProgramTranslationsFolder();

// Puts the windows and Qt's own dialogs in the language: Japanese installs only Qt's Japanese
// texts, since the windows' texts are the Japanese originals; English installs the programs'
// English translation, Qt's dialogs being English without one. Call once after creating the
// application object. False when a translation could not be found or installed; the texts then
// stay in their originals.
bool InstallTranslations(Language language);

}  // namespace kelm
