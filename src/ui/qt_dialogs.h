#pragma once

// The Qt faces of the message box and the file chooser, shared by the windows of both programs.
// Header-only so that kelm_common itself never links Qt; only window code includes this.

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>
#include <memory>

#include "ui/file_open_dialog.h"
#include "ui/message_box.h"

namespace kelm {

class QtMessageBox : public MessageBox {
public:
    explicit QtMessageBox(QWidget* parent = nullptr) : parent_(parent) {}
    void Show(const std::string& message, const std::string& title) override {
        ShowOver(nullptr, message, title);
    }
    bool Ask(const std::string& question, const std::string& title) override {
        return AskOver(nullptr, question, title);
    }
    void ShowOver(QWidget* window, const std::string& message, const std::string& title) override {
        QMessageBox box(QMessageBox::Warning, QString::fromStdString(title),
                        QString::fromStdString(message), QMessageBox::Ok, Over(window));
        box.exec();
    }
    bool AskOver(QWidget* window, const std::string& question, const std::string& title) override {
        QMessageBox box(QMessageBox::Question, QString::fromStdString(title),
                        QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No,
                        Over(window));
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }

private:
    // The window asked for; else this box's parent; else whichever window is in use.
    QWidget* Over(QWidget* window) const {
        if (window != nullptr) return window;
        return parent_ != nullptr ? parent_ : QApplication::activeWindow();
    }

    QWidget* parent_;
};

// The file-open dialog with no filter, title or start folder, opening with the remembered name.
// Without options it takes the name of a file that does not exist yet too: the same dialog names
// the results and waveform files that are about to be written.
inline std::unique_ptr<QFileDialog> MakeFileOpenDialog(QWidget* parent,
                                                       const std::string& initial_name) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!initial_name.empty()) dialog->selectFile(QString::fromStdString(initial_name));
    return dialog;
}

class QtFileChooser : public FileChooser {
public:
    explicit QtFileChooser(QWidget* parent = nullptr) : parent_(parent) {}
    std::optional<std::string> Choose(const std::string& initial_name) override {
        QWidget* over = parent_ != nullptr ? parent_ : QApplication::activeWindow();
        const std::unique_ptr<QFileDialog> dialog = MakeFileOpenDialog(over, initial_name);
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return QFileInfo(dialog->selectedFiles().first()).absoluteFilePath().toStdString();
    }
    std::optional<std::string> ChooseToSave(const std::string& proposed_name) override {
        QWidget* over = parent_ != nullptr ? parent_ : QApplication::activeWindow();
        // Qt's save dialog: its own title and button, and a question before it replaces a file.
        QFileDialog dialog(over);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!proposed_name.empty()) dialog.selectFile(QString::fromStdString(proposed_name));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return QFileInfo(dialog.selectedFiles().first()).absoluteFilePath().toStdString();
    }

private:
    QWidget* parent_;
};

}  // namespace kelm
