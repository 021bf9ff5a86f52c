#pragma once

// No card, on standard error: the windows' start-up title and text, the library that was asked
// and why it gave no card.

#include <string>

#include "cli/console.h"
#include "cli/exit_status.h"
#include "session/measurement_session.h"

namespace kelm {
class PortLibrary;
}

namespace kelm::cli {

// Why the library gave no card: the loader's or the binding's reason, the library's own word
// (its DovLastError), or else that the library answered no card.
std::string NoCardReason(const PortLibrary& library);

// "kelm: PCカードエラー: PCcardが見あたりません PATH: REASON", the path being the library's once it
// loaded, else the name that was searched for.
void ReportNoCard(Console& console, const PortLibrary& library);

// A failed card step on standard error, with its exit status: no card as above (3), a card whose
// port library failed with the library's word (3), any other failure as the session words it (1).
ExitStatus ReportSessionFailure(Console& console, const SessionResult& result,
                                const PortLibrary& library);

}  // namespace kelm::cli
