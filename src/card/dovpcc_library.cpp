#include "card/dovpcc_library.h"

#include <dlfcn.h>

#include <type_traits>
#include <utility>

#include "card/dovpcc.h"

namespace kelm::card {
namespace {

constexpr const char* kRoutineNames[] = {"GetDovRes", "InPortByte", "OutPortByte"};

// Checks at compile time that the routine types of the seam are the library's own.
static_assert(std::is_same_v<PortIo::GetDovResRoutine, decltype(&::GetDovRes)>);
static_assert(std::is_same_v<PortIo::InPortByteRoutine, decltype(&::InPortByte)>);
static_assert(std::is_same_v<PortIo::OutPortByteRoutine, decltype(&::OutPortByte)>);

std::string LoaderReason() {
    const char* reason = dlerror();
    return reason != nullptr ? reason : "no reason given";
}

}  // namespace

DovpccLibrary::DovpccLibrary(std::string library_name) : library_name_(std::move(library_name)) {}

DovpccLibrary::~DovpccLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

bool DovpccLibrary::Open() {
    if (handle_ != nullptr) return true;
    if (open_failed_) return false;
    handle_ = dlopen(library_name_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        open_failed_ = true;
        NoteProblem("cannot load " + library_name_ + ": " + LoaderReason());
        return false;
    }
    return true;
}

void* DovpccLibrary::Lookup(Routine routine) {
    if (lookup_failed_[routine] || !Open()) return nullptr;
    dlerror();  // a stale error would be taken for this lookup's reason
    void* address = dlsym(handle_, kRoutineNames[routine]);
    if (address == nullptr) {
        lookup_failed_[routine] = true;
        NoteProblem("cannot find routine " + std::string(kRoutineNames[routine]) + " in " +
                    library_name_ + ": " + LoaderReason());
    }
    return address;
}

bool DovpccLibrary::Bind(Routine routine) {
    void* address = Lookup(routine);
    if (address == nullptr) return false;
    // POSIX guarantees that a dlsym address converts to a function pointer.
    switch (routine) {
        case kGetDovRes:
            BindGetDovRes(reinterpret_cast<GetDovResRoutine>(address));
            break;
        case kInPortByte:
            BindInPortByte(reinterpret_cast<InPortByteRoutine>(address));
            break;
        case kOutPortByte:
            BindOutPortByte(reinterpret_cast<OutPortByteRoutine>(address));
            break;
        case kRoutineCount:
            return false;
    }
    return true;
}

void DovpccLibrary::NoteProblem(const std::string& problem) {
    if (!problem_.empty()) problem_ += "\n";
    problem_ += problem;
}

int16_t DovpccLibrary::UnboundGetDovRes(int16_t which, void* resources) {
    // The port routines are bound with the first query, so that a library lacking one is no card
    // at start-up and the start-up message names the routine. The query stays unbound (and
    // answers 0) until all three are there.
    const bool in = Bind(kInPortByte);
    const bool out = Bind(kOutPortByte);
    if (!in || !out || !Bind(kGetDovRes)) return 0;
    return GetDovRes(which, resources);
}

int16_t DovpccLibrary::UnboundInPortByte(int16_t port) {
    if (!Bind(kInPortByte)) return 0;
    return InPortByte(port);
}

int16_t DovpccLibrary::UnboundOutPortByte(int16_t port, int16_t value) {
    if (!Bind(kOutPortByte)) return 0;
    return OutPortByte(port, value);
}

}  // namespace kelm::card
