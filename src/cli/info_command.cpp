/*
 * Finds the card and reports whether it answered, which port library did, and the two port numbers
 * that detection filled in. A Card is built over the library's I/O and a CardPorts record, and
 * Detect fills the ports. The result is printed either as one JSON object or as plain lines. In
 * both forms a missing card is also reported through ReportNoCard and ends with the NoCard status.
 */
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/card_report.h"
#include "cli/commands.h"
#include "common/card_ports.h"
#include "session/card.h"
#include "session/port_library.h"

namespace kelm::cli {
namespace {

std::string Hex(int value) {
    char text[16];
    // Only the low 16 bits are printed, in upper-case hex with a 0x prefix, so a base of 768 gives
    // "0x300".
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value) & 0xFFFFu);
    return text;
}

}  // namespace

ExitStatus RunInfo(const InfoOptions& options, Console& console) {
    PortLibrary library;
    CardPorts ports;
    Card card(library.io(), ports);
    const bool found = card.Detect() == CardStatus::Done;
    const int base = ports.PortA;
    const int second = ports.BufferControl;

    // In plain text nothing goes to standard output when no card is found; the report comes only
    // from ReportNoCard below.
    if (options.json) {
        nlohmann::ordered_json json;
        json["card"] = found;
        json["library"] = library.Path();
        // What the library says it is: the simulated card says so here.
        json["description"] = library.Description();
        if (found) {
            json["base"] = base;
            json["second"] = second;
        } else {
            json["problem"] = NoCardReason(library);
        }
        console.out << json.dump() << '\n';
    } else if (found) {
        console.out << "library: " << library.Answering() << '\n'
                    << "base: " << base << " (" << Hex(base) << ")\n"
                    << "second: " << second << " (" << Hex(second) << ")\n";
    }
    if (!found) {
        ReportNoCard(console, library);
        return ExitStatus::NoCard;
    }
    return ExitStatus::Success;
}

}  // namespace kelm::cli
