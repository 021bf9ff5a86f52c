#include "card/dovpcc_library.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <type_traits>
#include <utility>
#include <vector>

#include "card/dovpcc.h"

namespace kelm::card {
namespace {

constexpr const char* kRoutineNames[] = {"GetDovRes", "InPortByte", "OutPortByte"};

// Checks at compile time that the routine types of the seam are the library's own.
static_assert(std::is_same_v<DovpccLibrary::GetDovResRoutine, decltype(&::GetDovRes)>);
static_assert(std::is_same_v<DovpccLibrary::InPortByteRoutine, decltype(&::InPortByte)>);
static_assert(std::is_same_v<DovpccLibrary::OutPortByteRoutine, decltype(&::OutPortByte)>);
using LastErrorRoutine = const char* (*)();
static_assert(std::is_same_v<LastErrorRoutine, decltype(&::DovLastError)>);

std::string LoaderReason() {
    const char* reason = dlerror();
    return reason != nullptr ? reason : "no reason given";
}

// Sanitizer runtimes wrap dlopen, and the loader then takes the wrapper's library for the caller
// and skips the program's RUNPATH, where the build puts the simulated card. So a bare name that
// the loader did not find is looked for again along the program's own search path as the loader
// reports it: LD_LIBRARY_PATH, RUNPATH, then the system's folders. Like the loader, the search
// ends at the first folder that holds the file, whether it loads or not: a broken library first
// on the path must never let a later one (the simulated card) answer in its place. reason gets
// the loader's complaint about that file.
void* OpenAlongProgramSearchPath(const std::string& name, std::string& reason) {
    void* program = dlopen(nullptr, RTLD_NOW);
    if (program == nullptr) return nullptr;
    void* handle = nullptr;
    Dl_serinfo size;
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0) {
        std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
        auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
        info->dls_size = size.dls_size;
        info->dls_cnt = size.dls_cnt;
        if (dlinfo(program, RTLD_DI_SERINFO, info) == 0) {
            for (unsigned i = 0; i < info->dls_cnt; ++i) {
                const std::string path = std::string(info->dls_serpath[i].dls_name) + "/" + name;
                if (access(path.c_str(), F_OK) != 0) continue;
                handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
                if (handle == nullptr) reason = LoaderReason();
                break;
            }
        }
    }
    dlclose(program);
    return handle;
}

// The file the loader mapped for handle, as a full path.
std::string PathOf(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
        return {};
    std::string path = map->l_name;
    if (char* resolved = realpath(path.c_str(), nullptr); resolved != nullptr) {
        path = resolved;
        std::free(resolved);
    }
    return path;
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
    std::string reason = handle_ == nullptr ? LoaderReason() : std::string();
    if (handle_ == nullptr && library_name_.find('/') == std::string::npos)
        handle_ = OpenAlongProgramSearchPath(library_name_, reason);
    if (handle_ == nullptr) {
        open_failed_ = true;
        NoteProblem("cannot load " + library_name_ + ": " + reason);
        return false;
    }
    path_ = PathOf(handle_);
    using DescriptionRoutine = const char* (*)();
    if (void* routine = dlsym(handle_, "DovDescription"); routine != nullptr) {
        if (const char* text = reinterpret_cast<DescriptionRoutine>(routine)(); text != nullptr)
            description_ = text;
    }
    // Most libraries lack it, so its absence is no problem to note.
    last_error_ = reinterpret_cast<LastErrorRoutine>(dlsym(handle_, "DovLastError"));
    return true;
}

std::string DovpccLibrary::AnsweringLibrary() const {
    if (path_.empty()) return {};
    if (description_.empty()) return path_;
    return path_ + " (" + description_ + ")";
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
            get_dov_res_ = reinterpret_cast<GetDovResRoutine>(address);
            break;
        case kInPortByte:
            in_port_byte_ = reinterpret_cast<InPortByteRoutine>(address);
            break;
        case kOutPortByte:
            out_port_byte_ = reinterpret_cast<OutPortByteRoutine>(address);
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

std::string DovpccLibrary::LibraryError() const {
    const char* text = last_error_ != nullptr ? last_error_() : nullptr;
    return text != nullptr ? text : "";
}

std::string DovpccLibrary::NoCardReason() const {
    return problem_.empty() ? LibraryError() : problem_;
}

bool DovpccLibrary::BindAll() {
    // The query stays unbound (and answers 0) until all three are there.
    const bool in = in_port_byte_ != nullptr || Bind(kInPortByte);
    const bool out = out_port_byte_ != nullptr || Bind(kOutPortByte);
    return in && out && Bind(kGetDovRes);
}

}  // namespace kelm::card
