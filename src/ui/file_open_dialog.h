#pragma once

#include <optional>
#include <string>

namespace kelm {

// What asks the user for a file: the real file-open dialog in the windows, a script in tests.
// Returns the chosen file's full path, or nothing when the user cancelled. initial_name is the
// name the dialog opens with.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    virtual std::optional<std::string> Choose(const std::string& initial_name) = 0;
    // Asks for the name of a file about to be written, proposing proposed_name. The windows'
    // chooser is a save dialog that asks before a file is replaced; a chooser that does not tell
    // the two apart (a script) answers as Choose does.
    virtual std::optional<std::string> ChooseToSave(const std::string& proposed_name) {
        return Choose(proposed_name);
    }
};

// A file-open dialog that keeps its file name from one use to the next: empty at first, the
// chosen file's full path after a choice, unchanged by a cancel. Run returns that name after
// the dialog closed, whether the user chose or cancelled, as the text boxes beside the "..."
// buttons take it.
class FileOpenDialog {
public:
    explicit FileOpenDialog(FileChooser& chooser) : chooser_(chooser) {}

    std::string Run() {
        if (auto chosen = chooser_.Choose(file_name_)) file_name_ = *chosen;
        return file_name_;
    }
    const std::string& file_name() const { return file_name_; }

private:
    FileChooser& chooser_;
    std::string file_name_;
};

}  // namespace kelm
