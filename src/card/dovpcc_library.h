#pragma once

// The production PortIo: the port library libDOVPCC.so, bound at run time. The program never
// links against it; the loader's own search finds it (LD_LIBRARY_PATH, then the program's
// RUNPATH where the build puts the simulated card, then the system's folders). The first folder
// that holds the file decides: a library there that does not load is no card, never a reason to
// go on to the next folder.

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
    std::string LibraryError() const;

    // Why no card was found, for the start-up message: the load problem if there is one,
    // otherwise the library's own word.
    std::string NoCardReason() const;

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
    std::string path_;
    std::string description_;
};

}  // namespace kelm::card
