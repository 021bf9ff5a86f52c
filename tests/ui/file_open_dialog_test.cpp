#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include "ui/file_open_dialog.h"
#include "ui/qt_dialogs.h"

namespace kelm {
namespace {

class ScriptedChooser : public FileChooser {
public:
    std::optional<std::string> Choose(const std::string& initial_name) override {
        initial_names.push_back(initial_name);
        std::optional<std::string> answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<std::optional<std::string>> answers;
    std::vector<std::string> initial_names;
};

TEST(FileOpenDialogTest, KeepsTheLastChosenNameAcrossCancels) {
    ScriptedChooser chooser;
    chooser.answers = {std::nullopt, "/data/a.csv", std::nullopt, "/data/b.csv"};
    FileOpenDialog dialog(chooser);
    EXPECT_EQ(dialog.Run(), "");  // a cancel before any choice gives empty text
    EXPECT_EQ(dialog.Run(), "/data/a.csv");
    EXPECT_EQ(dialog.Run(), "/data/a.csv");
    EXPECT_EQ(dialog.Run(), "/data/b.csv");
    EXPECT_EQ(chooser.initial_names,
              (std::vector<std::string>{"", "", "/data/a.csv", "/data/a.csv"}));
}

TEST(FileOpenDialogTest, TheRealDialogAcceptsTheNameOfAFileStillToBeWritten) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString fresh = folder.filePath("results_not_yet_written.csv");

    const auto dialog = MakeFileOpenDialog(nullptr, fresh.toStdString());
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->open();
    // A dialog that insists on existing files answers with a modal "not found" box; close it so
    // that the test fails instead of hanging.
    bool refused = false;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box != nullptr && box != dialog.get()) {
            refused = true;
            box->close();
        }
    });
    // What the Open button does.
    QMetaObject::invokeMethod(dialog.get(), "accept");
    QApplication::processEvents();
    EXPECT_FALSE(refused);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_EQ(dialog->selectedFiles().size(), 1);
    EXPECT_EQ(dialog->selectedFiles().first(), fresh);
}

}  // namespace
}  // namespace kelm
