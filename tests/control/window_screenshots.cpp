// The README's screenshots: builds each window of both programs through its public interface,
// puts it in a state worth showing (a results file open, a Bode run with a mask and two reference
// curves), and saves QWidget::grab() of it as PNG. No window manager is needed, so it runs under
// Xvfb or the offscreen platform alike; scripts/take-screenshots.sh runs it per language and
// scale. Not a test: nothing here checks anything.
//
//   window_screenshots DATA_DIR OUT_DIR SUFFIX [WINDOW...]
//
// DATA_DIR holds KELM.ini, input.csv, default.csv (a results file), mask.csv and the reference
// exports ref_*.csv; each picture is OUT_DIR/<window><SUFFIX>.png. WINDOW names the pictures to
// take (main_window, settings_dialog, display_window, results_window, results_window_spectrum,
// bode_window, bode_window_nyquist, maker_window); all without.

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "card/dovpcc_library.h"
#include "common/language.h"
#include "common/shared_records.h"
#include "control/bode_window.h"
#include "control/display_window.h"
#include "control/main_window.h"
#include "control/results_window.h"
#include "control/settings_dialog.h"
#include "files/section_writer.h"
#include "files/settings_store.h"
#include "maker/maker_window.h"
#include "session/measurement_session.h"
#include "support/recording_message_box.h"
#include "ui/file_open_dialog.h"
#include "ui/qt_translations.h"
#include "ui/readable_texts.h"

namespace {

using kelm::testing::RecordingMessageBox;

// Answers file dialogs from a list; cancels once it runs out.
class ListedFileChooser : public kelm::FileChooser {
public:
    std::optional<std::string> Choose(const std::string&) override {
        if (answers.empty()) return std::nullopt;
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::string> ChooseToSave(const std::string& name) override {
        return Choose(name);
    }
    std::deque<std::string> answers;
};

kelm::CreationTime FixedTime() { return {2026, 12, 14, 10, 30, 0}; }

// Lets the window lay itself out and paint.
void Settle(int ms = 300) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class Photographer {
public:
    Photographer(QString data, QString out, QString suffix)
        : data_(std::move(data)), out_(std::move(out)), suffix_(std::move(suffix)) {}

    std::string Data(const char* name) const { return QDir(data_).filePath(name).toStdString(); }

    bool Take(QWidget& window, const char* name) {
        window.show();
        window.raise();
        Settle();
        const QString path = QDir(out_).filePath(QString("%1%2.png").arg(name, suffix_));
        if (!window.grab().save(path, "PNG")) {
            std::fprintf(stderr, "window_screenshots: cannot write %s\n", qPrintable(path));
            return false;
        }
        std::printf("%s\n", qPrintable(path));
        return true;
    }

private:
    QString data_, out_, suffix_;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: window_screenshots DATA_DIR OUT_DIR SUFFIX [WINDOW...]\n");
        return 2;
    }
    kelm::InstallTranslations(kelm::ProcessLanguage());
    kelm::UseApplicationFont();
    Photographer camera(argv[1], argv[2], argv[3]);
    std::set<std::string> wanted(argv + 4, argv + argc);
    auto want = [&wanted](const char* name) { return wanted.empty() || wanted.count(name) > 0; };
    QDir::setCurrent(argv[1]);  // the main window's file names are relative to it

    RecordingMessageBox box;
    ListedFileChooser chooser;
    kelm::card::DovpccLibrary library;
    kelm::SharedRecords records;
    bool ok = true;

    kelm::MainWindow main(records, library, box, chooser, FixedTime);
    main.StartUp();
    main.ReadSettingsAtStartUp(camera.Data("KELM.ini"));
    main.Dispatch("LOAD");  // the status line says what was sent
    if (want("main_window")) ok &= camera.Take(main, "main_window");

    if (want("settings_dialog")) {
        kelm::AcquisitionSettings settings{};
        std::unique_ptr<kelm::SettingsDialog> dialog(
            kelm::SettingsDialog::Open(settings, camera.Data("KELM.ini"), box, FixedTime, [] {}));
        ok &= dialog != nullptr && camera.Take(*dialog, "settings_dialog");
    }

    if (want("display_window")) {
        kelm::DisplayWindow display(&main, box, chooser);
        chooser.answers = {camera.Data("input.csv")};
        display.show();
        display.LoadSampleList();
        ok &= camera.Take(display, "display_window");
        display.hide();
    }

    if (want("results_window") || want("results_window_spectrum")) {
        kelm::ResultsWindow results(nullptr, box, chooser);
        ok &= results.OpenFile("default.csv");  // the name as a user in that folder sees it
        if (want("results_window")) ok &= camera.Take(results, "results_window");
        if (auto* views = results.findChild<QTabWidget*>();
            views && want("results_window_spectrum")) {
            views->setCurrentIndex(1);
            ok &= camera.Take(results, "results_window_spectrum");
        }
    }

    if (want("bode_window") || want("bode_window_nyquist")) {
        kelm::MeasurementSession session(library);
        kelm::BodeWindow bode(session, box, chooser);
        bode.SetRecordingWait([](const std::atomic<bool>*) { return [](double) { return true; }; });
        bode.show();
        QEventLoop run;
        QObject::connect(&bode, &kelm::BodeWindow::runFinished, &run, &QEventLoop::quit);
        bode.Start();
        if (bode.busy()) run.exec();
        for (const char* reference : {"ref_rc_800hz.csv", "ref_lowpass2_1500hz.csv"}) {
            bode.OpenDroppedFile(camera.Data(reference));
        }
        ok &= bode.LoadMaskFile(camera.Data("mask.csv"));
        if (want("bode_window")) ok &= camera.Take(bode, "bode_window");
        if (auto* views = bode.findChild<QTabWidget*>("plotViews");
            views && want("bode_window_nyquist")) {
            views->setCurrentIndex(1);
            ok &= camera.Take(bode, "bode_window_nyquist");
        }
    }

    if (want("maker_window")) {
        kelm::MakerWindow maker(box, chooser, FixedTime);
        ok &= camera.Take(maker, "maker_window");
    }

    for (const auto& shown : box.shown) {
        std::fprintf(stderr, "window_screenshots: a message box: %s\n", shown.message.c_str());
        ok = false;
    }
    return ok ? 0 : 1;
}
