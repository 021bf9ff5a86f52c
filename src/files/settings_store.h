#pragma once

#include <string>

#include "common/acquisition_settings.h"
#include "files/section_reader.h"
#include "files/section_writer.h"

namespace kelm {

// The one fixed place of the settings file: ~/.kelm/KELM.ini, home from HOME or, when HOME is
// unset, from the password database. Only PutFirstSettingsFile creates its folder.
std::string SettingsFilePath();

// The user's home folder: HOME, or when HOME is unset the password database's; empty if neither.
std::string HomeFolder();

enum class FirstSettingsFile {
    AlreadyThere,  // something is at the path: it is left as it is, readable or not
    Put,           // a first settings file was written
    Failed,        // nothing was there and none could be written
};

// Puts a first settings file (kFirstSettings) at path when nothing is there, creating its
// folder. A file already there is never touched.
FirstSettingsFile PutFirstSettingsFile(const std::string& path, const Clock& clock);

struct SettingsRead {
    AcquisitionSettings settings;  // the start record with every section the file holds
    ReadResult result;
};

// Reads a settings file over a copy of start: fields whose section is missing keep start's
// values, and after a failure the values read before it stay.
SettingsRead ReadSettingsFile(const std::string& path, const AcquisitionSettings& start);

// Writes the record as a settings file. On failure the old file stays exactly as it was.
WriteResult WriteSettingsFile(const std::string& path, const AcquisitionSettings& settings,
                              const Clock& clock);

}  // namespace kelm
