/*
 * Tests the SCPI message parser. SplitMessage cuts a message into program units at semicolons, and
 * each unit into a header and comma-separated parameters. ReadHeader and HeaderMatches compare a
 * received header with a pattern written in long and short node forms. FindCommand looks up a
 * command-table entry. Separators inside quoted strings and block data must not split anything,
 * and a malformed unit comes back as one unit carrying SyntaxError.
 */
#include "server/scpi_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/command_table.h"

namespace kelm::server {
namespace {

using Strings = std::vector<std::string>;

TEST(ScpiParserTest, SplitsUnitsAndParametersOutsideStringsAndBlocks) {
    struct Case {
        std::string message;
        std::vector<std::pair<std::string, Strings>> units;
    };
    // Blanks around units and parameters and a trailing carriage return are dropped, and empty
    // units between semicolons vanish. A doubled quote stays inside its string, as in 'it''s;'. A
    // block keeps all its declared bytes, blanks and control bytes included: "#12 \r" holds " \r".
    // After "#12ab" the blank and carriage return lie outside the block and are trimmed.
    const Case cases[] = {
        {"*IDN?", {{"*IDN?", {}}}},
        {"*IDN?\r", {{"*IDN?", {}}}},
        {" SOUR:FREQ  1 kHz ;VOLT:AMPL 5", {{"SOUR:FREQ", {"1 kHz"}}, {"VOLT:AMPL", {"5"}}}},
        {"SENS:BLOC 0 , 8", {{"SENS:BLOC", {"0", "8"}}}},
        {";;*RST;;", {{"*RST", {}}}},
        {"MMEM:STOR:RES \"a;b,c\"", {{"MMEM:STOR:RES", {"\"a;b,c\""}}}},
        {"MMEM:STOR:RES 'it''s;'", {{"MMEM:STOR:RES", {"'it''s;'"}}}},
        {"SOUR:DATA #14;,\n\r;*OPC?", {{"SOUR:DATA", {"#14;,\n\r"}}, {"*OPC?", {}}}},
        {"SOUR:DATA #12 \r", {{"SOUR:DATA", {"#12 \r"}}}},  // blanks inside a block stay
        {"SOUR:DATA #12ab \r", {{"SOUR:DATA", {"#12ab"}}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::vector<ProgramUnit> units = SplitMessage(c.message);
        // This is an ASSERT so that the loop below never indexes past the shorter vector.
        ASSERT_EQ(units.size(), c.units.size());
        for (std::size_t i = 0; i < units.size(); ++i) {
            EXPECT_TRUE(units[i].failure.ok());
            EXPECT_EQ(units[i].header, c.units[i].first);
            EXPECT_EQ(units[i].parameters, c.units[i].second);
        }
    }
}

TEST(ScpiParserTest, MalformedUnitsAreSyntaxErrors) {
    // An empty parameter before or after a comma, text stuck to a query header, and bare control
    // bytes each yield a single failed unit.
    for (const std::string message : {"SOUR:FREQ 5,", "SOUR:FREQ ,5", "*IDN?x=1", "\x01\x02"}) {
        const std::vector<ProgramUnit> units = SplitMessage(message);
        ASSERT_EQ(units.size(), 1u) << message;
        EXPECT_EQ(units[0].failure.error, ScpiError::SyntaxError) << message;
    }
}

TEST(ScpiParserTest, HeadersTakeLongAndShortFormsInAnyCase) {
    struct Case {
        const char* pattern;
        const char* header;
        bool matches;
    };
    // A node matches only its uppercase short form or its whole long form, in any case, so "SOURC"
    // fails. Bracketed nodes may be left out but keep their order, which is why
    // "VOLT:IMM:LEV:AMPL" fails. A query pattern matches only a query header. A leading colon on
    // the header is accepted.
    const Case cases[] = {
        {"SOURce:FREQuency", "SOUR:FREQ", true},
        {"SOURce:FREQuency", "source:frequency", true},
        {"SOURce:FREQuency", ":Sour:Frequency", true},
        {"SOURce:FREQuency", "SOURC:FREQ", false},  // neither form
        {"SOURce:FREQuency", "SOUR:FREQ?", false},  // a query is another command
        {"SOURce:FREQuency?", "SOUR:FREQ?", true},
        {"[SOURce]:VOLTage[:LEVel][:IMMediate]:AMPLitude", "VOLT:AMPL", true},
        {"[SOURce]:VOLTage[:LEVel][:IMMediate]:AMPLitude", "sour:volt:lev:imm:ampl", true},
        {"[SOURce]:VOLTage[:LEVel][:IMMediate]:AMPLitude", "VOLT:IMM:AMPL", true},
        {"[SOURce]:VOLTage[:LEVel][:IMMediate]:AMPLitude", "VOLT:IMM:LEV:AMPL", false},
        {"SYSTem:ERRor[:NEXT]?", "SYST:ERR?", true},
        {"SYSTem:ERRor[:NEXT]?", "SYST:ERR:NEXT?", true},
        {"SYSTem:ERRor[:NEXT]?", "SYST:ERR:COUN?", false},
        {"*IDN?", "*idn?", true},
        {"INITiate[:IMMediate]", "INIT", true},
        {"INITiate[:IMMediate]", "INIT:IMM:IMM", false},
    };
    for (const Case& c : cases) {
        const HeaderNodes header = ReadHeader(c.header);
        ASSERT_FALSE(header.nodes.empty()) << c.header;
        EXPECT_EQ(HeaderMatches(c.pattern, header.nodes, header.query), c.matches)
            << c.pattern << " " << c.header;
    }
    // Empty nodes, a trailing colon, a colon after a common command, a hyphen or a lone question
    // mark each give an empty node list.
    for (const char* malformed : {"", ":", "SOUR::FREQ", "SOUR:", "*IDN:X?", "SO-UR", "?"})
        EXPECT_TRUE(ReadHeader(malformed).nodes.empty()) << malformed;
}

TEST(CommandTableTest, EveryHeaderFindsItsOwnEntryByEitherForm) {
    // The long form is the pattern uppercased with its brackets removed, and the short form keeps
    // only the non-lowercase characters. For example, "[SOURce]:VOLTage" gives "SOURCE:VOLTAGE"
    // and "SOUR:VOLT". Entries are compared by address, so the test fails if FindCommand returns
    // any other entry for these headers.
    for (const CommandEntry& entry : CommandTable()) {
        // The long and the short form of the pattern with every optional node given.
        std::string long_form;
        std::string short_form;
        for (char c : entry.header) {
            if (c == '[' || c == ']') continue;
            long_form += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // Colons, '*', '?' and digits are not lowercase, so they pass into the short form
            // unchanged.
            if (!std::islower(static_cast<unsigned char>(c))) short_form += c;
        }
        for (const std::string& header : {long_form, short_form}) {
            const HeaderNodes nodes = ReadHeader(header);
            EXPECT_EQ(FindCommand(nodes, nodes.nodes), &entry) << header;
        }
    }
}

}  // namespace
}  // namespace kelm::server
