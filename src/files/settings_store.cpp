#include "files/settings_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "files/section_reader.h"

namespace kelm {

namespace {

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
    return "";
}

}  // namespace

std::string SettingsFilePath() { return HomeFolder() + "/.kelm/KELM.ini"; }

SettingsRead ReadSettingsFile(const std::string& path, const AcquisitionSettings& start) {
    SettingsRead read{start, {}};
    read.result = ReadSections(path, SettingsRules(read.settings));
    return read;
}

WriteResult WriteSettingsFile(const std::string& path, const AcquisitionSettings& settings,
                              const Clock& clock) {
    return WriteSectionFileReporting(path, settings, {}, clock);
}

}  // namespace kelm
