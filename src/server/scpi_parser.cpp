/*
 * Splits a program message into units at semicolons and each unit into a header and
 * comma-separated parameters, with SeparatorsIn skipping separators inside quoted strings and
 * block data. ReadHeader turns a header into upper-case nodes, and HeaderPattern parses a table
 * pattern once into short forms, long forms and optional flags, which MatchFrom compares with
 * backtracking. A pattern's nodes are views into the text given to HeaderPattern, so that text
 * must outlive it.
 */
#include "server/scpi_parser.h"

#include <algorithm>
#include <cctype>

namespace kelm::server {
namespace {

// A carriage return counts as a blank, which is how the one before a line feed is dropped.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The offsets in text of every separator outside strings and blocks, and where the last block's
// data end (0 without a block). A block's data are skipped by its header; a block that runs past
// the end of the text swallows the rest.
std::vector<std::size_t> SeparatorsIn(std::string_view text, char separator,
                                      std::size_t* data_end = nullptr) {
    std::vector<std::size_t> at;
    if (data_end != nullptr) *data_end = 0;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Inside a string only its own kind of quote ends it; a doubled quote closes and reopens,
        // which leaves the state right.
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '#' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const std::size_t digits = static_cast<std::size_t>(text[i + 1] - '0');
            std::size_t length = 0;
            bool header = i + 2 + digits <= text.size();
            for (std::size_t d = 0; header && d < digits; ++d) {
                const char digit = text[i + 2 + d];
                header = digit >= '0' && digit <= '9';
                length = length * 10 + static_cast<std::size_t>(digit - '0');
            }
            // A # needs 1 to 9 and then that many digits to open a block; otherwise, including #0,
            // it stays ordinary. In "#15ab;cd;e" the length 5 covers "ab;cd", end is 8, and the
            // semicolon at 8 is the only separator found.
            if (header) {
                const std::size_t end = std::min(i + 2 + digits + length, text.size());
                if (data_end != nullptr) *data_end = end;
                // A block that reaches the end of the text ends the scan, so no separator after it
                // is seen.
                if (end >= text.size()) break;
                i = end - 1;
            }
        } else if (c == separator) {
            at.push_back(i);
        }
    }
    return at;
}

// Blanks removed from both ends, but never from a block's data: a sample's byte may be a blank
// or a carriage return.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    // Only data_end is used and the offsets are thrown away. In "#12a\r" the data end at 5, the
    // text's end, so the carriage return stays as a byte of the block.
    std::size_t data_end = 0;
    SeparatorsIn(text, '\0', &data_end);
    while (text.size() > data_end && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// n separators give n + 1 parts, empty ones kept: "a,,b" gives a, an empty part and b. ReadUnit
// refuses empty parameters, and SplitMessage skips empty units.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (std::size_t at : SeparatorsIn(text, separator)) {
        parts.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    parts.push_back(text.substr(from));
    return parts;
}

bool IsHeaderCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '*' || c == '?' ||
           c == '_';
}

ProgramUnit ReadUnit(std::string_view text) {
    ProgramUnit unit;
    std::size_t end = 0;
    while (end < text.size() && IsHeaderCharacter(text[end])) ++end;
    unit.header = std::string(text.substr(0, end));
    // The header must end at a blank or the end: "FREQ,1" is -102, while "FREQ 1kHz, 2" gives FREQ
    // with 1kHz and 2. The header's nodes are not checked here; ReadHeader takes them apart.
    if (end < text.size() && !IsBlank(text[end])) {
        unit.failure = {ScpiError::SyntaxError, "unexpected character after the header"};
        return unit;
    }
    const std::string_view rest = Trimmed(text.substr(end));
    if (rest.empty()) return unit;
    for (std::string_view parameter : SplitAt(rest, ',')) {
        parameter = Trimmed(parameter);
        if (parameter.empty()) {
            unit.failure = {ScpiError::SyntaxError, "empty parameter"};
            return unit;
        }
        unit.parameters.emplace_back(parameter);
    }
    return unit;
}

using PatternNode = HeaderPattern::Node;

std::vector<PatternNode> PatternNodes(std::string_view pattern) {
    std::vector<PatternNode> nodes;
    std::size_t at = 0;
    while (at < pattern.size()) {
        PatternNode node;
        if (pattern[at] == '[') {
            node.optional = true;
            ++at;
        }
        if (at < pattern.size() && pattern[at] == ':') ++at;
        std::size_t end = at;
        while (end < pattern.size() && pattern[end] != ':' && pattern[end] != '[' &&
               pattern[end] != ']')
            ++end;
        node.long_form = pattern.substr(at, end - at);
        // The short form is the leading run of characters that are not lower case: VOLTage gives
        // VOLT, and [:LEVel] gives an optional LEV.
        std::size_t upper = 0;
        while (upper < node.long_form.size() &&
               !std::islower(static_cast<unsigned char>(node.long_form[upper])))
            ++upper;
        node.short_form = node.long_form.substr(0, upper);
        if (end < pattern.size() && pattern[end] == ']') ++end;
        nodes.push_back(node);
        at = end;
    }
    return nodes;
}

// given is already upper case. Only the exact short or long form matches, so SOURC matches neither
// SOUR nor SOURCE.
bool SameLetters(std::string_view upper, std::string_view pattern_text) {
    if (upper.size() != pattern_text.size()) return false;
    for (std::size_t i = 0; i < upper.size(); ++i)
        if (upper[i] != std::toupper(static_cast<unsigned char>(pattern_text[i]))) return false;
    return true;
}

bool NodeMatches(const PatternNode& node, std::string_view given) {
    return SameLetters(given, node.short_form) || SameLetters(given, node.long_form);
}

// Pattern nodes from p on against given nodes from g on; an optional node may be left out.
bool MatchFrom(std::span<const PatternNode> pattern, std::size_t p,
               std::span<const std::string> given, std::size_t g) {
    if (p == pattern.size()) return g == given.size();
    // An optional node is first tried against the given node and, if that path fails, left out.
    // For VOLTage[:LEVel]:AMPLitude against VOLT AMPL, LEV fails against AMPL, is skipped, and
    // AMPL then matches.
    if (g < given.size() && NodeMatches(pattern[p], given[g]) &&
        MatchFrom(pattern, p + 1, given, g + 1))
        return true;
    return pattern[p].optional && MatchFrom(pattern, p + 1, given, g);
}

}  // namespace

std::vector<ProgramUnit> SplitMessage(std::string_view message) {
    std::vector<ProgramUnit> units;
    for (std::string_view text : SplitAt(message, ';')) {
        text = Trimmed(text);
        if (text.empty()) continue;
        units.push_back(ReadUnit(text));
    }
    return units;
}

HeaderNodes ReadHeader(std::string_view header) {
    HeaderNodes read;
    if (header.empty()) return read;
    if (header.back() == '?') {
        read.query = true;
        header.remove_suffix(1);
    }
    if (!header.empty() && header.front() == '*') {
        read.common = true;
        header.remove_prefix(1);
    } else if (!header.empty() && header.front() == ':') {
        read.absolute = true;
        header.remove_prefix(1);
    }
    std::vector<std::string> nodes;
    std::size_t from = 0;
    // The <= lets a trailing colon yield an empty last node, so "SOUR:" and a bare "?" both give
    // an empty result.
    while (from <= header.size()) {
        const std::size_t colon = std::min(header.find(':', from), header.size());
        std::string node;
        for (char c : header.substr(from, colon - from)) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return {};
            node += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        // A common header must be a single node, so "*RST:X" is refused. Returning {} also clears
        // the flags already set.
        if (node.empty() || (read.common && colon != header.size())) return {};
        nodes.push_back(std::move(node));
        from = colon + 1;
    }
    read.nodes = std::move(nodes);
    return read;
}

HeaderPattern::HeaderPattern(std::string_view pattern) {
    common_ = !pattern.empty() && pattern.front() == '*';
    if (common_) pattern.remove_prefix(1);
    query_ = !pattern.empty() && pattern.back() == '?';
    if (query_) pattern.remove_suffix(1);
    nodes_ = PatternNodes(pattern);
}

// The common flag is not compared here; common() lets the caller check it.
bool HeaderPattern::Matches(std::span<const std::string> nodes, bool query) const {
    return query == query_ && MatchFrom(nodes_, 0, nodes, 0);
}

bool HeaderMatches(std::string_view pattern, std::span<const std::string> nodes, bool query) {
    return HeaderPattern(pattern).Matches(nodes, query);
}

}  // namespace kelm::server
