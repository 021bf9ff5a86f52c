#pragma once

// The Qt faces of the message box and the file chooser, shared by the windows of both programs.
// Header-only so that kelm_common itself never links Qt; only window code includes this.

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>

#include "common/file_open_dialog.h"
#include "common/message_box.h"

namespace kelm {

class QtMessageBox : public MessageBox {
public:
    explicit QtMessageBox(QWidget* parent = nullptr) : parent_(parent) {}
    void Show(const std::string& message, const std::string& title) override {
        QMessageBox box(QMessageBox::Warning, QString::fromStdString(title),
                        QString::fromStdString(message), QMessageBox::Ok, parent_);
        box.exec();
    }

private:
    QWidget* parent_;
};

// No filter, title, start folder or options: the dialog opens with the remembered name.
class QtFileChooser : public FileChooser {
public:
    explicit QtFileChooser(QWidget* parent = nullptr) : parent_(parent) {}
    std::optional<std::string> Choose(const std::string& initial_name) override {
        const QString chosen =
            QFileDialog::getOpenFileName(parent_, QString(), QString::fromStdString(initial_name));
        if (chosen.isEmpty()) return std::nullopt;
        return QFileInfo(chosen).absoluteFilePath().toStdString();
    }

private:
    QWidget* parent_;
};

}  // namespace kelm
