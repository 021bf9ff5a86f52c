// Every reader refuses a file that is not regular as its open failure, at once: a FIFO that no
// one writes (opening it to read would wait for a writer for ever), a folder and a device.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "files/measurement_files.h"
#include "files/sample_list_file.h"
#include "files/settings_store.h"
#include "temp_folder.h"

namespace kelm {
namespace {

TEST(SpecialFileReaders, EveryReaderRefusesFifosFoldersAndDevicesAtOnce) {
    testing::TempFolder folder;
    const std::string fifo = folder.File("input.csv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        std::function<ReadResult(const std::string&)> read;
    } readers[] = {
        {"waveform", [](const std::string& path) { return ReadWaveformFile(path).result; }},
        {"settings", [](const std::string& path) { return ReadSettingsFile(path, {}).result; }},
        {"sample list", [](const std::string& path) { return ReadSampleListFile(path).result; }},
    };
    for (const auto& reader : readers) {
        for (const std::string& path : {fifo, folder.path(), std::string("/dev/zero")}) {
            const ReadResult result = reader.read(path);
            EXPECT_EQ(result.error, ReadError::Open) << reader.name << " " << path;
            EXPECT_NE(result.system_error, 0) << reader.name << " " << path;
        }
    }
}

}  // namespace
}  // namespace kelm
