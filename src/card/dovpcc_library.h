#pragma once

// The production PortIo: the port library libDOVPCC.so, bound at run time. The program never
// links against it; the loader's own search finds it (LD_LIBRARY_PATH, then the program's
// RUNPATH where the build puts the simulated card, then the system's folders).

#include <string>

#include "card/port_io.h"

namespace kelm::card {

inline constexpr const char* DovpccLibraryName = "libDOVPCC.so";

class DovpccLibrary final : public PortIo {
public:
    // library_name goes to dlopen as given: a bare name is searched, a path is taken as is.
    explicit DovpccLibrary(std::string library_name = DovpccLibraryName);
    ~DovpccLibrary() override;

    // Empty while everything asked for so far has loaded; otherwise the library or routine that
    // failed and the loader's reason, for the start-up message.
    std::string LoadProblem() const { return problem_; }

    // The library's own word on its last failure, from its optional routine DovLastError (a real
    // card's library says there why it found no card); empty when the library is not loaded or
    // has no such routine.
    std::string LibraryError();

    // Why no card was found, for the start-up message: the load problem if there is one,
    // otherwise the library's own word.
    std::string NoCardReason();

protected:
    // The first call of each routine lands here, binds the routine and forwards the call. A
    // routine that cannot be loaded stays unbound and answers 0: no card, reads of 0, writes
    // that go nowhere.
    int16_t UnboundGetDovRes(int16_t which, void* resources) override;
    int16_t UnboundInPortByte(int16_t port) override;
    int16_t UnboundOutPortByte(int16_t port, int16_t value) override;

private:
    enum Routine { kGetDovRes, kInPortByte, kOutPortByte, kRoutineCount };

    bool Open();
    void* Lookup(Routine routine);
    bool Bind(Routine routine);
    void NoteProblem(const std::string& problem);

    std::string library_name_;
    void* handle_ = nullptr;
    bool open_failed_ = false;
    bool lookup_failed_[kRoutineCount] = {};
    std::string problem_;
};

}  // namespace kelm::card
