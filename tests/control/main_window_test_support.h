#pragma once

// What the main window's tests share: one QApplication per test program, a scripted file
// chooser and lookups of the window's controls by their names.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QString>
#include <QToolBar>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ui/file_open_dialog.h"

namespace kelm::testing {

// Answers the file dialog from a script; every dialog opened beyond the script is a failure.
class ScriptedFileChooser : public FileChooser {
public:
    std::optional<std::string> Choose(const std::string& initial_name) override {
        opened_with.push_back(initial_name);
        if (answers.empty()) {
            ADD_FAILURE() << "a file dialog opened that the test did not expect";
            return std::nullopt;
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::optional<std::string> ChooseToSave(const std::string& proposed_name) override {
        proposed.push_back(proposed_name);
        return Choose(proposed_name);
    }

    std::deque<std::optional<std::string>> answers;  // nullopt: the user cancels
    std::vector<std::string> opened_with;
    std::vector<std::string> proposed;  // the names a save dialog proposed, in order
};

// A control of the main window's client area, by its name; fails the test when it is missing.
template <typename T>
T* Control(QMainWindow& window, const char* name) {
    T* control = window.centralWidget()->findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
}

inline QToolBar* Toolbar(QMainWindow& window) { return Control<QToolBar>(window, "Toolbar1"); }

inline QAction* ToolbarAction(QMainWindow& window, const char* key) {
    QAction* action = Toolbar(window)->findChild<QAction*>(key);
    EXPECT_NE(action, nullptr) << key;
    return action;
}

}  // namespace kelm::testing
