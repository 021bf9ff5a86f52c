/*
 * Owns one DovpccLibrary and forwards each query to it; io() returns the binding itself as the
 * PortIo, valid while this object lives.
 */
#include "session/port_library.h"

#include "card/dovpcc_library.h"

namespace kelm {

PortLibrary::PortLibrary() : library_(std::make_unique<card::DovpccLibrary>()) {}

// Defaulted here, where DovpccLibrary is a complete type, so the unique_ptr can destroy it.
PortLibrary::~PortLibrary() = default;

card::PortIo& PortLibrary::io() { return *library_; }

const char* PortLibrary::Name() { return card::kDovpccLibraryName; }

std::string PortLibrary::Path() const { return library_->LibraryPath(); }

std::string PortLibrary::Description() const { return library_->Description(); }

std::string PortLibrary::Answering() const { return library_->AnsweringLibrary(); }

std::string PortLibrary::NoCardReason() const { return library_->NoCardReason(); }

}  // namespace kelm
