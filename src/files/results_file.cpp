#include "files/results_file.h"

#include <cstring>
#include <string_view>

#include "common/sample_buffers.h"
#include "files/line_reader.h"
#include "files/number_text.h"

namespace kelm {

namespace {

// Splits a data line at its first two commas into the three values.
bool ParseDataLine(std::string_view line, int16_t& output, int16_t& a, int16_t& b,
                   ResultsReadError& error) {
    const std::size_t first = line.find(',');
    const std::size_t second = first == std::string_view::npos ? first : line.find(',', first + 1);
    if (second == std::string_view::npos) {
        error = ResultsReadError::NotThreeColumns;
        return false;
    }
    if (!ParseInt16(line.substr(0, first), output) ||
        !ParseInt16(line.substr(first + 1, second - first - 1), a) ||
        !ParseInt16(line.substr(second + 1), b)) {
        error = ResultsReadError::OutOfRange;
        return false;
    }
    return true;
}

}  // namespace

ResultsRead ReadResultsFile(const std::string& path) {
    ResultsRead read;
    LineReader reader;
    if (!reader.Open(path)) {
        read.error = ResultsReadError::Open;
        return read;
    }

    AcquisitionSettings& settings = read.results.settings;
    struct Heading {
        std::string_view text;
        int16_t* places[2];
        int count;
    };
    const Heading headings[] = {
        {"[SampleRate]", {&settings.SampleRateCode, nullptr}, 1},
        {"[LoopCount]", {&settings.LoopCount, nullptr}, 1},
        {"[MemoryBlock]", {&settings.MemoryBlockStart, &settings.MemoryBlockEnd}, 2},
        {"[Channelin]", {&settings.ChannelInA, &settings.ChannelInB}, 2},
    };
    std::vector<int16_t> output(kTransferSamples), a(kTransferSamples), b(kTransferSamples);
    bool have_data = false;

    int line_number = 0;
    std::string_view line;
    // Reads the next line into `line`; false at the end or on a device error (error set).
    const auto next = [&]() {
        const LineReader::Status status = reader.NextView(line);
        if (status == LineReader::Status::Line) {
            ++line_number;
            return true;
        }
        if (status == LineReader::Status::DeviceError) read.error = ResultsReadError::Device;
        return false;
    };
    const auto fail = [&](ResultsReadError error) {
        read.error = error;
        read.line = line_number;
        read.results = {};
        return read;
    };

    while (next()) {
        if (line == "[Data]") {
            for (int i = 0; i < kTransferSamples; ++i) {
                if (!next()) {
                    return fail(read.error == ResultsReadError::Device
                                    ? ResultsReadError::Device
                                    : ResultsReadError::ShortData);
                }
                ResultsReadError error = ResultsReadError::None;
                if (!ParseDataLine(line, output[i], a[i], b[i], error)) return fail(error);
            }
            have_data = true;
            continue;
        }
        for (const Heading& heading : headings) {
            if (line != heading.text) continue;
            for (int k = 0; k < heading.count; ++k) {
                if (!next()) {
                    return fail(read.error == ResultsReadError::Device
                                    ? ResultsReadError::Device
                                    : ResultsReadError::MissingValueLine);
                }
                if (!ParseInt16(line, *heading.places[k])) {
                    return fail(ResultsReadError::OutOfRange);
                }
            }
            break;
        }
    }
    if (read.error == ResultsReadError::Device) return fail(ResultsReadError::Device);
    if (!have_data) return fail(ResultsReadError::NoData);

    read.results.output = std::move(output);
    read.results.a = std::move(a);
    read.results.b = std::move(b);
    read.line = 0;
    return read;
}

std::string ResultsReadReason(ResultsReadError error, int line, int system_error) {
    std::string why;
    switch (error) {
        case ResultsReadError::None:
            return {};
        case ResultsReadError::MissingValueLine:
            why = "the file ends before the section's last value line";
            break;
        case ResultsReadError::NoData:
            why = "no [Data] line: not a results file";
            break;
        case ResultsReadError::ShortData:
            why = "fewer than 8192 data lines";
            break;
        case ResultsReadError::NotThreeColumns:
            why = "a data line holds fewer than three values: not a results file";
            break;
        case ResultsReadError::OutOfRange:
            why = "a value does not fit in -32768 to 32767";
            break;
        case ResultsReadError::Open:
        case ResultsReadError::Device:
            if (system_error != 0) why = std::strerror(system_error);
            break;
    }
    if (line > 0) return "line " + std::to_string(line) + (why.empty() ? "" : ": " + why);
    return why;
}

}  // namespace kelm
