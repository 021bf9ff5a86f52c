#include "card/dovpcc_library.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "card/card.h"
#include "card/dovpcc.h"

namespace kelm::card {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

// Bare names: the loader finds them through the test's RUNPATH, as it finds libDOVPCC.so.
constexpr const char* kRecording = "libkelm_recording_ports.so";
constexpr const char* kWithoutInPortByte = "libkelm_recording_ports_no_in.so";
constexpr const char* kMissing = "libkelm_no_such_port_library.so";

struct Recorded {
    int count;
    int16_t port, value;
};

// What reached the stand-in library, asked through a handle of its own (the binding loads it
// RTLD_LOCAL, but the loader shares one copy per file).
Recorded WritesSeenBy(const char* library) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return {-1, 0, 0};
    using RecordedWrites = int (*)(int16_t*, int16_t*);
    auto recorded = reinterpret_cast<RecordedWrites>(dlsym(handle, "RecordedWrites"));
    Recorded r{-1, 0, 0};
    if (recorded != nullptr) r.count = recorded(&r.port, &r.value);
    dlclose(handle);
    return r;
}

TEST(DovpccLibrary, FindsTheLibraryByBareNameAndReachesItsRoutines) {
    DovpccLibrary library(kRecording);
    // Loaded at the first call, not before.
    EXPECT_EQ(WritesSeenBy(kRecording).count, -1);

    CardPorts ports;
    ASSERT_EQ(DetectCard(library, ports), CardStatus::Done);
    EXPECT_EQ(ports.PortA, 768);
    EXPECT_EQ(ports.BufferControl, 784);
    EXPECT_EQ(library.InPortByte(41), 42);
    int16_t value = 0;
    EXPECT_EQ(ReadRegister(library, ports, 8, value), CardStatus::Done);
    EXPECT_EQ(value, (768 + 1) & 0xFF);

    const int before = WritesSeenBy(kRecording).count;
    StopMeasurement(library, ports);
    const Recorded after = WritesSeenBy(kRecording);
    EXPECT_EQ(after.count - before, 12);
    EXPECT_EQ(after.port, 784);  // the last write of mode 7 goes to the bus direction port
    EXPECT_EQ(after.value, 42);
    EXPECT_EQ(library.LoadProblem(), "");
}

TEST(DovpccLibrary, MissingLibraryMeansNoCardAndSaysWhy) {
    DovpccLibrary library(kMissing);
    EXPECT_EQ(library.LoadProblem(), "");  // nothing tried yet

    CardPorts ports;
    EXPECT_EQ(DetectCard(library, ports), CardStatus::NoCard);
    EXPECT_FALSE(ports.detected());
    const std::string problem = library.LoadProblem();
    EXPECT_THAT(problem, AllOf(HasSubstr(kMissing), HasSubstr("cannot open shared object file")));

    // Later calls do nothing, answer 0 and do not pile up the same complaint.
    unsigned char record[DOVPCC_RESOURCES_SIZE] = {};
    EXPECT_EQ(library.GetDovRes(-1, record), 0);
    EXPECT_EQ(library.InPortByte(768), 0);
    EXPECT_EQ(library.OutPortByte(768, 7), 0);
    EXPECT_EQ(library.LoadProblem(), problem);
}

TEST(DovpccLibrary, LibraryLackingARoutineMeansNoCardAndNamesTheRoutine) {
    DovpccLibrary library(kWithoutInPortByte);
    CardPorts ports;
    EXPECT_EQ(DetectCard(library, ports), CardStatus::NoCard);
    EXPECT_FALSE(ports.detected());
    EXPECT_THAT(library.LoadProblem(), AllOf(HasSubstr("InPortByte"), HasSubstr(kWithoutInPortByte),
                                             HasSubstr("undefined symbol")));
    EXPECT_THAT(library.LoadProblem(), Not(HasSubstr("OutPortByte")));
    // A second detection stays "no card" rather than finding the query routine bound.
    EXPECT_EQ(DetectCard(library, ports), CardStatus::NoCard);
    EXPECT_EQ(library.InPortByte(768), 0);
}

}  // namespace
}  // namespace kelm::card
