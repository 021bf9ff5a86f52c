#include "files/settings_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "common/messages.h"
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

LoadSettingsResult LoadSettings(const std::string& path, AcquisitionSettings& settings,
                                MessageBox& box) {
    const HeadingRule rules[] = {
        {"[SampleRate]", {&settings.SampleRateCode}},
        {"[LoopCount]", {&settings.LoopCount}},
        {"[MemoryBlock]", {&settings.MemoryBlockStart, &settings.MemoryBlockEnd}},
        {"[Channelin]", {&settings.ChannelInA, &settings.ChannelInB}},
    };
    // The reader has closed the file by the time it returns, so ending the program after the
    // message leaves nothing open.
    if (ReadSections(path, rules) != ReadError::None) {
        box.Show(messages::kSettingsFileReadFailed, messages::kFileReadErrorTitle);
        return LoadSettingsResult::ProgramMustEnd;
    }
    return LoadSettingsResult::Loaded;
}

bool SaveSettings(const std::string& path, const AcquisitionSettings& settings, MessageBox& box,
                  const Clock& clock) {
    if (WriteSectionFile(path, settings, {}, clock) != WriteError::None) {
        box.Show(messages::kSettingsFileWriteFailed, messages::kFileWriteErrorTitle);
        return false;
    }
    return true;
}

}  // namespace kelm
