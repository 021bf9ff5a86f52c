/*
 * Builds a form with a results file, a format list and an export file name, and runs the export
 * when the export button is pressed. The export name follows the results file and the format
 * through SuggestedName only while it still equals the name the dialog last offered. shown_format_
 * records which format that offer was made for, so FormatChanged must compare against it before
 * replacing it. Export asks before replacing an existing file, and on failure shows a message box
 * and returns false, which leaves the dialog open.
 */
#include "control/export_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "ui/busy_cursor.h"

namespace kelm {

ExportDialog::ExportDialog(MessageBox& box, FileChooser& chooser, const QString& results_name,
                           QWidget* parent)
    : QDialog(parent), box_(box, this), results_dialog_(chooser) {
    setObjectName("ExportDialog");
    setWindowTitle(tr("エクスポート"));

    results_name_ = new QLineEdit(results_name, this);
    results_name_->setObjectName("resultsFile");
    auto* choose = new QPushButton("...", this);
    choose->setObjectName("chooseResultsFile");
    auto* results_row = new QHBoxLayout;
    results_row->addWidget(results_name_, 1);
    results_row->addWidget(choose);

    format_ = new QComboBox(this);
    format_->setObjectName("exportFormat");
    // Each entry's data is the format's name.
    for (const ExportFormat& format : ExportFormats()) {
        format_->addItem(tr(format.label),
                         QString::fromUtf8(format.name.data(), format.name.size()));
    }

    // After the loop the combo box shows its first entry, which matches shown_format_'s starting
    // value, so the first offered name fits the format on view.
    export_name_ = new QLineEdit(SuggestedName(*shown_format_), this);
    export_name_->setObjectName("exportFile");

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* run = buttons->addButton(tr("エクスポート"), QDialogButtonBox::AcceptRole);
    run->setObjectName("exportButton");
    run->setDefault(true);
    QPushButton* cancel = buttons->addButton(tr("キャンセル"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("cancelButton");

    auto* form = new QFormLayout(this);
    form->addRow(tr("結果ファイル"), results_row);
    form->addRow(tr("形式"), format_);
    form->addRow(tr("ファイル名"), export_name_);
    form->addRow(buttons);

    connect(choose, &QPushButton::clicked, this, [this] { ChooseResultsFile(); });
    connect(format_, &QComboBox::currentIndexChanged, this, [this] { FormatChanged(); });
    connect(run, &QPushButton::clicked, this, [this] {
        if (Export()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(sizeHint().expandedTo(QSize(520, 0)));
}

const ExportFormat& ExportDialog::CurrentFormat() const {
    const ExportFormat* format =
        ExportFormatByName(format_->currentData().toString().toStdString());
    // A name the format table does not know falls back to the first format, so there is always a
    // format to export.
    return format != nullptr ? *format : ExportFormats().front();
}

QString ExportDialog::SuggestedName(const ExportFormat& format) const {
    // Beside the results file, under its name: default.csv gives default.sr, default.wav and
    // default-export.csv (never the results file's own name).
    const QFileInfo results(results_name_->text());
    const QString extension = QString::fromUtf8(format.extension.data(), format.extension.size());
    QString stem = results.completeBaseName();
    // An empty results entry has no base name, so the offer becomes "export" plus the extension.
    if (stem.isEmpty()) stem = "export";
    if (extension == results.suffix().prepend('.')) stem += "-export";  // as kelm export names it
    // QFileInfo gives "." as the path of a bare name, so a name without '/' gets no folder:
    // "default.csv" offers "default.sr", not "./default.sr".
    const QString folder = results_name_->text().contains('/') ? results.path() + "/" : QString();
    return folder + stem + extension;
}

void ExportDialog::FormatChanged() {
    // A name the user typed stays; one the dialog offered follows the format.
    if (export_name_->text() == SuggestedName(*shown_format_)) {
        export_name_->setText(SuggestedName(CurrentFormat()));
    }
    shown_format_ = &CurrentFormat();
}

void ExportDialog::ChooseResultsFile() {
    // The offer is taken before the results name changes, because afterwards SuggestedName would
    // build it from the new name.
    const QString offered = SuggestedName(CurrentFormat());
    results_dialog_.Run();
    // A cancelled chooser gives an empty name, which leaves both entries as they were.
    if (results_dialog_.file_name().empty()) return;
    const bool follow = export_name_->text() == offered;
    results_name_->setText(QString::fromStdString(results_dialog_.file_name()));
    if (follow) export_name_->setText(SuggestedName(CurrentFormat()));
}

QString ExportDialog::export_file() const { return export_name_->text(); }

bool ExportDialog::Export() {
    // A file already there is replaced only after a yes; the results file itself is refused
    // by the export, without a question.
    const QFileInfo target(export_name_->text());
    if (target.exists() &&
        target.canonicalFilePath() != QFileInfo(results_name_->text()).canonicalFilePath()) {
        if (!AskMessage(box_, MessageId::AskReplaceExport, export_name_->text().toStdString())) {
            return false;
        }
    }
    ExportResult result;
    {
        // The busy cursor is held only for the export call's block, which closes before any
        // message box.
        const BusyCursor busy;
        result = ExportResultsFile(results_name_->text().toStdString(), CurrentFormat(),
                                   export_name_->text().toStdString());
    }
    if (result.error == ExportError::None) return true;
    const ExportFailureText text = ExportFailureMessage(result);
    box_.Show(text.message, text.title);
    return false;
}

}  // namespace kelm
