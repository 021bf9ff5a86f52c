#include <QApplication>

#include "common/language.h"
#include "files/section_writer.h"
#include "maker/maker_window.h"
#include "ui/qt_dialogs.h"
#include "ui/qt_translations.h"
#include "ui/readable_texts.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The window, its file dialogs and standard buttons in the language the environment asks for.
    kelm::InstallTranslations(kelm::ProcessLanguage());
    // A font and size that the windows' texts fit.
    kelm::UseApplicationFont();
    // The menu entry's name: desktops match the window to its entry and icon by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kelm.Kelm_gen"));
    kelm::QtMessageBox box;
    kelm::QtFileChooser chooser;
    kelm::MakerWindow window(box, chooser, kelm::LocalClockNow);
    window.show();
    return app.exec();
}
