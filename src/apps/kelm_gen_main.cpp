#include <QApplication>

#include "files/section_writer.h"
#include "maker/maker_window.h"
#include "ui/qt_dialogs.h"
#include "ui/qt_translations.h"
#include "ui/readable_texts.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // File dialogs and standard buttons in Japanese, like the rest of the windows.
    kelm::InstallQtJapaneseTranslations();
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
