#pragma once

// Program messages taken apart: units at semicolons, each a header and its parameters at
// commas (never inside a quoted string or a block), and headers matched against the patterns of
// the command table, long or short form, any case, optional nodes in brackets:
// "SOURce:VOLTage[:LEVel]:AMPLitude" matches SOUR:VOLT:AMPL and source:voltage:level:amplitude.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/scpi_error.h"

namespace kelm::server {

// One program message unit, its texts copied out of the message.
struct ProgramUnit {
    std::string header;                   // as sent: ":SOUR:FREQ?", "*IDN?", "init"
    std::vector<std::string> parameters;  // each with the blanks around it removed
    ScpiFailure failure;                  // why the unit could not be taken apart
};

// Splits one program message (its line feed removed; a carriage return before it is dropped
// here) into units. An empty unit (";;", a blank line) is skipped.
std::vector<ProgramUnit> SplitMessage(std::string_view message);

// The header's nodes, upper case, without the leading colon and the query mark: ":sour:freq?"
// gives SOUR, FREQ. Empty when the header is malformed (an empty node, a character that no
// header holds).
struct HeaderNodes {
    std::vector<std::string> nodes;
    bool common = false;  // *IDN? and the other IEEE 488.2 commands
    bool query = false;
    bool absolute = false;  // a leading colon: from the root, not the last command's path
};
HeaderNodes ReadHeader(std::string_view header);

// Whether nodes (upper case) spell pattern, whose nodes are written with their short form in
// upper case and the rest of the long form in lower case, optional ones in brackets. A query
// pattern ends with ?, and only queries match it.
bool HeaderMatches(std::string_view pattern, std::span<const std::string> nodes, bool query);

// A pattern taken apart once, for a table that is matched against every command.
class HeaderPattern {
public:
    explicit HeaderPattern(std::string_view pattern);
    bool Matches(std::span<const std::string> nodes, bool query) const;
    bool common() const { return common_; }

    struct Node {
        std::string_view short_form;  // the upper-case letters and digits
        std::string_view long_form;   // the whole node
        bool optional = false;
    };

private:
    std::vector<Node> nodes_;
    bool common_ = false;
    bool query_ = false;
};

}  // namespace kelm::server
