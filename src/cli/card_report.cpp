/*
 * Words a missing or failed card on standard error and maps each session failure to an exit
 * status.
 */
#include "cli/card_report.h"

#include "cli/session_report.h"
#include "common/messages.h"
#include "session/port_library.h"

namespace kelm::cli {

std::string NoCardReason(const PortLibrary& library) {
    const std::string reason = library.NoCardReason();
    // An empty reason from the library is replaced by a fixed text, so the message never ends
    // blank.
    return reason.empty() ? "the library reports no card" : reason;
}

void ReportNoCard(Console& console, const PortLibrary& library) {
    const std::string path = library.Path();
    // Before the library has loaded it has no path, so the name that was searched for stands in
    // its place.
    ReportFailure(console, MessageId::NoCard, path.empty() ? PortLibrary::Name() : path,
                  NoCardReason(library));
}

ExitStatus ReportSessionFailure(Console& console, const SessionResult& result,
                                const PortLibrary& library) {
    if (result.error == SessionError::NoCard) {
        ReportNoCard(console, library);
        return ExitStatus::NoCard;
    }
    Report(console, result);
    // A card whose library failed counts as status 3, like no card; every other error is 1.
    return result.error == SessionError::CardFailed ? ExitStatus::NoCard : ExitStatus::FileError;
}

}  // namespace kelm::cli
