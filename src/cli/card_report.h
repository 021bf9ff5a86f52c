#pragma once

// No card, on standard error: the windows' start-up title and text, the library that was asked
// and why it gave no card.

#include <string>

#include "cli/console.h"

namespace kelm::card {
class DovpccLibrary;
}

namespace kelm::cli {

// Why the library gave no card: the loader's or the binding's reason, the library's own word
// (its DovLastError), or else that the library answered no card.
std::string NoCardReason(const card::DovpccLibrary& library);

// "kelm: PCカードエラー: PCcardが見あたりません PATH: REASON", the path being the library's once it
// loaded, else the name that was searched for.
void ReportNoCard(Console& console, const card::DovpccLibrary& library);

}  // namespace kelm::cli
