#pragma once

#include <QDialog>
#include <QString>
#include <string>

#include "files/results_export.h"
#include "ui/file_open_dialog.h"
#include "ui/message_box.h"

class QComboBox;
class QLineEdit;

namespace kelm {

// ファイル → エクスポート: picks a results file, a format and the name of the file to write, and
// exports. The rate comes from the results file's code through the rate table. A failure shows a
// message box and leaves the dialog open with its entries, so the user can correct a name and
// try again; success closes it.
class ExportDialog : public QDialog {
    Q_OBJECT

public:
    // results_name: the results file to offer first (the main window's results file name).
    ExportDialog(MessageBox& box, FileChooser& chooser, const QString& results_name,
                 QWidget* parent = nullptr);

    // Exports what the entries name; true when the file was written.
    bool Export();
    // The file the export writes, as its entry names it.
    QString export_file() const;

private:
    void ChooseResultsFile();
    void FormatChanged();
    const ExportFormat& CurrentFormat() const;
    // The name offered for an export of the current results file in a format.
    QString SuggestedName(const ExportFormat& format) const;

    WindowMessageBox box_;  // each box over this window
    FileOpenDialog results_dialog_;
    QLineEdit* results_name_ = nullptr;
    QComboBox* format_ = nullptr;
    QLineEdit* export_name_ = nullptr;
    const ExportFormat* shown_format_ = &ExportFormats().front();
};

}  // namespace kelm
