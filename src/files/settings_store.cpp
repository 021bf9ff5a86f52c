/*
 * Finds the user's home folder and the settings file under it, and reads, writes or first creates
 * that file. Reading and writing hand the work to the section reader and writer;
 * PutFirstSettingsFile writes the kFirstSettings record only when nothing at all stands at the
 * path.
 */
#include "files/settings_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "files/section_reader.h"

namespace kelm {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return home;
    // Without HOME (a service, a cleaned environment) the password database still knows it.
    std::vector<char> scratch(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    // An empty home makes SettingsFilePath "/.kelm/KELM.ini", a path at the root.
    return "";
}

std::string SettingsFilePath() { return HomeFolder() + "/.kelm/KELM.ini"; }

SettingsRead ReadSettingsFile(const std::string& path, const AcquisitionSettings& start) {
    SettingsRead read{start, {}};
    // The rules are built from read.settings, the copy returned to the caller, not from start.
    read.result = ReadSections(path, SettingsRules(read.settings));
    return read;
}

WriteResult WriteSettingsFile(const std::string& path, const AcquisitionSettings& settings,
                              const Clock& clock) {
    return WriteSectionFileReporting(path, settings, {}, clock);
}

FirstSettingsFile PutFirstSettingsFile(const std::string& path, const Clock& clock) {
    std::error_code ec;
    // A dangling link or an unreadable file counts as there: its owner decides what to do.
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found ||
        (ec && ec != std::errc::no_such_file_or_directory)) {
        return FirstSettingsFile::AlreadyThere;
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) return FirstSettingsFile::Failed;
    // The folder exists now, and the write replaces the target only once every line is written.
    return WriteSettingsFile(path, kFirstSettings, clock).ok() ? FirstSettingsFile::Put
                                                               : FirstSettingsFile::Failed;
}

}  // namespace kelm
