#pragma once

#include <string>

#include "common/acquisition_settings.h"
#include "common/message_box.h"
#include "files/section_writer.h"

namespace kelm {

// The one fixed place of the settings file: ~/.kelm/KELM.ini, home from HOME or, when HOME is
// unset, from the password database. The folder is never created by the programs.
std::string SettingsFilePath();

enum class LoadSettingsResult {
    Loaded,          // every section the file holds is in the record
    ProgramMustEnd,  // the file could not be read; the message was shown, nothing is left open
};

// Reads the settings file into the record; fields whose section is missing keep their values.
LoadSettingsResult LoadSettings(const std::string& path, AcquisitionSettings& settings,
                                MessageBox& box);

// Writes the record as a settings file. On failure the message is shown and the old file stays
// exactly as it was. Returns true when the file was written.
bool SaveSettings(const std::string& path, const AcquisitionSettings& settings, MessageBox& box,
                  const Clock& clock);

}  // namespace kelm
