// Kelm_run: the measurement control program. The port library is bound by name at the first
// card access, which is the start-up search for the card.

#include <QApplication>
#include <QSettings>
#include <memory>

#include "card/dovpcc_library.h"
#include "common/language.h"
#include "common/shared_records.h"
#include "control/main_window.h"
#include "files/section_writer.h"
#include "files/settings_store.h"
#include "ui/qt_dialogs.h"
#include "ui/qt_translations.h"
#include "ui/readable_texts.h"
#include "ui/window_placement.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The windows, their file dialogs and standard buttons in the language the environment asks
    // for.
    kelm::InstallTranslations(kelm::ProcessLanguage());
    // A font and size that the windows' texts fit.
    kelm::UseApplicationFont();
    // The menu entry's name: desktops match the window to its entry and icon by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kelm.Kelm_run"));
    // The program ends with its last window; closing saves nothing and sends nothing.
    QApplication::setQuitOnLastWindowClosed(true);

    // Window sizes and places between runs, in ~/.config/kelm/windows.conf.
    kelm::WindowPlacement::SetStore(
        std::make_unique<QSettings>(QStringLiteral("kelm"), QStringLiteral("windows")));

    kelm::SharedRecords records;
    kelm::card::DovpccLibrary library;
    kelm::QtMessageBox box;
    kelm::QtFileChooser chooser;
    kelm::MainWindow window(records, library, box, chooser, kelm::LocalClockNow);
    window.StartUp([&library] { return library.NoCardReason(); });
    window.ReadSettingsAtStartUp(kelm::SettingsFilePath());
    window.ShowCardLibrary(library.AnsweringLibrary());
    return QApplication::exec();
}
