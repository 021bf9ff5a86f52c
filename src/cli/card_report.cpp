#include "cli/card_report.h"

#include "card/dovpcc_library.h"
#include "common/messages.h"

namespace kelm::cli {

std::string NoCardReason(const card::DovpccLibrary& library) {
    const std::string reason = library.NoCardReason();
    return reason.empty() ? "the library reports no card" : reason;
}

void ReportNoCard(Console& console, const card::DovpccLibrary& library) {
    const std::string path = library.LibraryPath();
    ReportFailure(console, MessageId::NoCard, path.empty() ? card::kDovpccLibraryName : path,
                  NoCardReason(library));
}

}  // namespace kelm::cli
