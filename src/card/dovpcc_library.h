#pragma once

// The production PortIo: the port library libDOVPCC.so, bound at run time. The program never
// links against it; the loader's own search finds it (LD_LIBRARY_PATH, then the program's
// RUNPATH where the build puts the simulated card, then the system's folders). The first folder
// that holds the file decides: a library there that does not load is no card, never a reason to
// go on to the next folder.

#include <string>

#include "card/port_io.h"

namespace kelm::card {

inline constexpr const char* kDovpccLibraryName = "libDOVPCC.so";

class DovpccLibrary final : public PortIo {
public:
    // library_name goes to dlopen as given: a bare name is searched, a path is taken as is.
    explicit DovpccLibrary(std::string library_name = kDovpccLibraryName);
    ~DovpccLibrary() override;

    // Empty while everything asked for so far has loaded; otherwise the library or routine that
    // failed and the loader's reason, for the start-up message.
    std::string LoadProblem() const { return problem_; }

    // The full path of the library that answered, once it has loaded (the first call); empty
    // before that and when it did not load.
    std::string LibraryPath() const { return path_; }
    // What the library says it is (its optional DovDescription), or empty.
    std::string Description() const { return description_; }
    // One line naming the library that answered, for the status line and the command line:
    // its path, followed by its own description where it gives one. Empty when none answered.
    std::string AnsweringLibrary() const;

    // The library's own word on its last failure, from its optional routine DovLastError (a real
    // card's library says there why it found no card); empty when the library is not loaded or
    // has no such routine.
    std::string LibraryError() const override;

    // Why no card was found, for the start-up message: the load problem if there is one,
    // otherwise the library's own word.
    std::string NoCardReason() const;

    // Each routine is looked up at its first call. A routine that cannot be loaded answers 0:
    // no card, reads of 0, writes that go nowhere. The port routines are also bound by the first
    // query, so that a library lacking one is no card at start-up and the start-up message names
    // the routine.
    int16_t GetDovRes(int16_t which, void* resources) override {
        if (get_dov_res_ == nullptr && !BindAll()) return 0;
        return get_dov_res_(which, resources);
    }
    int16_t InPortByte(int16_t port) override {
        if (in_port_byte_ == nullptr && !Bind(kInPortByte)) return 0;
        return in_port_byte_(port);
    }
    int16_t OutPortByte(int16_t port, int16_t value) override {
        if (out_port_byte_ == nullptr && !Bind(kOutPortByte)) return 0;
        return out_port_byte_(port, value);
    }

    // The library's routines exactly as it exports them (card/dovpcc.h).
    using GetDovResRoutine = int16_t (*)(int16_t which, void* resources);
    using InPortByteRoutine = int16_t (*)(int16_t port);
    using OutPortByteRoutine = int16_t (*)(int16_t port, int16_t value);

private:
    enum Routine { kGetDovRes, kInPortByte, kOutPortByte, kRoutineCount };

    bool Open();
    void* Lookup(Routine routine);
    bool Bind(Routine routine);
    bool BindAll();
    void NoteProblem(const std::string& problem);

    std::string library_name_;
    void* handle_ = nullptr;
    bool open_failed_ = false;
    bool lookup_failed_[kRoutineCount] = {};
    std::string problem_;
    std::string path_;
    std::string description_;
    const char* (*last_error_)() = nullptr;  // the optional DovLastError, looked up at loading
    GetDovResRoutine get_dov_res_ = nullptr;
    InPortByteRoutine in_port_byte_ = nullptr;
    OutPortByteRoutine out_port_byte_ = nullptr;
};

}  // namespace kelm::card
