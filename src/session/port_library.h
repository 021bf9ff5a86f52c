#pragma once

// The port library libDOVPCC.so as a front end without a window opens it (the command line, a
// network server): the session's card runs on io(), and the no-card message and `kelm info` name
// the library that answered and why it gave no card. The binding itself is card/'s
// DovpccLibrary; front ends reach it only through here.

#include <memory>
#include <string>

namespace kelm {

namespace card {
class DovpccLibrary;
class PortIo;
}  // namespace card

class PortLibrary {
public:
    // libDOVPCC.so by its bare name, searched as the loader searches; loaded at the first call.
    PortLibrary();
    ~PortLibrary();
    PortLibrary(const PortLibrary&) = delete;
    PortLibrary& operator=(const PortLibrary&) = delete;

    card::PortIo& io();

    // The name that was searched for: libDOVPCC.so.
    static const char* Name();
    // The full path of the library that answered, once it loaded; empty before and without one.
    std::string Path() const;
    // What the library says it is (the simulated card says so), or empty.
    std::string Description() const;
    // Its path followed by its description, for one line; empty when none answered.
    std::string Answering() const;
    // Why no card was found: the loader's or the binding's reason, else the library's own word;
    // empty when nobody said.
    std::string NoCardReason() const;

private:
    std::unique_ptr<card::DovpccLibrary> library_;
};

}  // namespace kelm
