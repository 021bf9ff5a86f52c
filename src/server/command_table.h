#pragma once

// The instrument's commands: one table of header patterns (long form with the short form in upper
// case, optional nodes in brackets, queries ending in ?), each with who may send it and the
// function that runs it. A new command is one entry here and one function in command_table.cpp.

#include <span>
#include <string>
#include <string_view>

#include "server/scpi_error.h"
#include "server/scpi_parser.h"

namespace kelm::server {

class Instrument;
struct ClientState;

// Who may run a command while one client controls the card.
enum class Access {
    Anyone,        // identification, the error queue, status, the settings' queries
    Controller,    // the controller, or anyone while no one controls (data and *OPC?)
    TakesControl,  // changes state or measures: the first such command takes control
};

// One command being run: its parameters in, its answer or failure out.
struct Command {
    Instrument& instrument;
    ClientState& client;
    std::span<const std::string> parameters;
    std::string& answer;  // a query's answer, without the terminator
    ScpiFailure failure;  // why it failed; nothing was changed then
    bool wait = false;    // run it again once no job is running (*OPC?, *WAI)
};

struct CommandEntry {
    std::string_view header;
    Access access;
    bool parameters;  // false: any parameter is -108 Parameter not allowed
    void (*run)(Command& command);
};

std::span<const CommandEntry> CommandTable();

// The entry whose pattern the nodes spell, of the header's kind (common or not, query or not);
// nullptr for none.
const CommandEntry* FindCommand(const HeaderNodes& header, std::span<const std::string> nodes);

}  // namespace kelm::server
