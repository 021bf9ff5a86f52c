// The built libDOVPCC.so, loaded and looked up by hand like any port library.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "card/dovpcc.h"
#include "card_driver.h"
#include "trace_file.h"

namespace kelm::sim::test {
namespace {

struct LoadedLibrary {
    LoadedLibrary() {
        handle = dlopen("libDOVPCC.so", RTLD_NOW | RTLD_LOCAL);
        // A sanitizer's dlopen wrapper hides the test's RUNPATH from the loader; the build's
        // library folder is where that RUNPATH points.
        if (handle == nullptr) {
            handle = dlopen(KELM_LIBRARY_DIR "/libDOVPCC.so", RTLD_NOW | RTLD_LOCAL);
        }
        if (handle == nullptr) return;
        get_dov_res = reinterpret_cast<decltype(&::GetDovRes)>(dlsym(handle, "GetDovRes"));
        in_port_byte = reinterpret_cast<decltype(&::InPortByte)>(dlsym(handle, "InPortByte"));
        out_port_byte = reinterpret_cast<decltype(&::OutPortByte)>(dlsym(handle, "OutPortByte"));
        driver.in = in_port_byte;
        driver.out = out_port_byte;
    }
    // The last handle closed unloads the library, so the next test's card starts afresh.
    ~LoadedLibrary() {
        if (handle != nullptr) dlclose(handle);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    bool complete() const {
        return get_dov_res != nullptr && in_port_byte != nullptr && out_port_byte != nullptr;
    }

    void* handle = nullptr;
    decltype(&::GetDovRes) get_dov_res = nullptr;
    decltype(&::InPortByte) in_port_byte = nullptr;
    decltype(&::OutPortByte) out_port_byte = nullptr;
    CardDriver driver;
};

TEST(SimulatedLibrary, ExportsTheThreeRoutinesAndNothingOfItsModel) {
    LoadedLibrary library;
    ASSERT_NE(library.handle, nullptr) << dlerror();
    ASSERT_TRUE(library.complete());
    // The model's classes stay inside: a program's own symbols can never bind to them.
    EXPECT_EQ(dlsym(library.handle, "_ZN4kelm3sim12SampleRateHzEh"), nullptr);
    EXPECT_EQ(dlsym(library.handle, "_ZN4kelm3sim8InputRawEl"), nullptr);

    std::array<unsigned char, DOVPCC_RESOURCES_SIZE> record{};
    EXPECT_NE(library.get_dov_res(-1, record.data()), 0);
    EXPECT_EQ(record[6] | record[7] << 8, 768);
    EXPECT_EQ(record[8] | record[9] << 8, 784);
}

TEST(SimulatedLibrary, TracesEachAccessAsTheCallerPassedIt) {
    TraceFile trace("simulated_library_register.trace");
    LoadedLibrary library;
    ASSERT_TRUE(library.complete());
    library.driver.WriteRegister(13, -44);
    EXPECT_EQ(library.driver.ReadRegister(13), 212);
    const std::string mode7 = "W 784 21\nW 771 128\nW 784 63\nW 784 42\n";
    const std::string mode1 = "W 784 21\nW 771 146\nW 784 53\nW 784 32\n";
    EXPECT_EQ(trace.Joined(trace.Lines()),
              mode7 + "W 770 13\nW 768 -44\nW 770 45\nW 770 13\n" + mode7 +  // write
                  mode1 + "W 770 61\nR 768 212\nW 770 0\n" + mode7);         // read
}

TEST(SimulatedLibrary, AbsentCardAnswersNoCard) {
    const AbsentCard absent;
    TraceFile trace("simulated_library_absent.trace");
    LoadedLibrary library;
    ASSERT_TRUE(library.complete());
    std::array<unsigned char, DOVPCC_RESOURCES_SIZE> record{};
    EXPECT_EQ(library.get_dov_res(-1, record.data()), 0);
    EXPECT_TRUE(trace.Lines().empty());
    // A program that goes on regardless is caught at its first access.
    library.out_port_byte(768, 1);
    EXPECT_EQ(trace.Joined(trace.Lines()),
              "W 768 1\n! write to port A (768) with no card present\n");
}

TEST(SimulatedLibrary, ARefusedModelFileLeavesNoCardAndSaysWhy) {
    const std::string path = ::testing::TempDir() + "refused.model";
    std::ofstream(path) << "dut = lowpass2\ndut_gain = 2\n";
    setenv("DOVPCC_SIM_MODEL", path.c_str(), 1);
    {
        LoadedLibrary library;
        ASSERT_TRUE(library.complete());
        const auto last_error =
            reinterpret_cast<decltype(&::DovLastError)>(dlsym(library.handle, "DovLastError"));
        ASSERT_NE(last_error, nullptr);
        std::array<unsigned char, DOVPCC_RESOURCES_SIZE> record{};
        EXPECT_EQ(library.get_dov_res(-1, record.data()), 0);
        EXPECT_EQ(std::string(last_error()),
                  "simulated card model " + path + ":2: unknown key 'dut_gain'");
    }
    unsetenv("DOVPCC_SIM_MODEL");
    std::remove(path.c_str());

    // Without a model the card answers and has nothing to say.
    LoadedLibrary library;
    const auto last_error =
        reinterpret_cast<decltype(&::DovLastError)>(dlsym(library.handle, "DovLastError"));
    std::array<unsigned char, DOVPCC_RESOURCES_SIZE> record{};
    EXPECT_NE(library.get_dov_res(-1, record.data()), 0);
    EXPECT_EQ(std::string(last_error()), "");
}

}  // namespace
}  // namespace kelm::sim::test
