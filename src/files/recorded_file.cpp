/*
 * Reads a results or waveform file for viewing, line by line with LineReader. A line equal to one
 * of four headings fills settings from the value lines after it. A "[Data]" line reads 8192 data
 * lines whose first line fixes one or three columns. Any other line is skipped. An error returns
 * at once with what was read so far.
 */
#include "files/recorded_file.h"

#include <array>
#include <string_view>

#include "common/sample_buffers.h"
#include "files/line_reader.h"
#include "files/number_text.h"

namespace kelm {

namespace {

// Splits a data line at its commas into at most four fields (a fourth means too many).
std::size_t SplitFields(std::string_view line, std::array<std::string_view, 4>& fields) {
    // At most four fields: "1,2,3" gives 3, and "1,2,3,4,5" gives 4 with "4,5" as the last, so a
    // count of 4 means too many. An empty line gives one empty field.
    std::size_t count = 0;
    while (count < fields.size()) {
        const std::size_t comma = line.find(',');
        fields[count++] = line.substr(0, comma);
        if (comma == std::string_view::npos) break;
        line.remove_prefix(comma + 1);
    }
    return count;
}

}  // namespace

RecordedFileRead ReadRecordedFile(const std::string& path) {
    RecordedFileRead read;
    LineReader reader;
    if (!reader.Open(path)) {
        read.error = RecordedFileError::Open;
        return read;
    }
    AcquisitionSettings& s = read.file.settings;
    struct Heading {
        std::string_view text;
        std::array<int16_t*, 2> places;
        int count;
    };
    const std::array<Heading, 4> headings{{
        {"[SampleRate]", {&s.SampleRateCode, nullptr}, 1},
        {"[LoopCount]", {&s.LoopCount, nullptr}, 1},
        {"[MemoryBlock]", {&s.MemoryBlockStart, &s.MemoryBlockEnd}, 2},
        {"[Channelin]", {&s.ChannelInA, &s.ChannelInB}, 2},
    }};

    auto fail = [&](RecordedFileError error) {
        read.error = error;
        return read;
    };
    // The next value line; false (and the error set) when there is none.
    std::string_view line;
    RecordedFileError error = RecordedFileError::None;
    auto next_value_line = [&] {
        switch (reader.NextView(line)) {
            case LineReader::Status::Line:
                return true;
            case LineReader::Status::End:
                error = RecordedFileError::MissingValueLine;
                return false;
            case LineReader::Status::DeviceError:
                error = RecordedFileError::Device;
                return false;
        }
        return false;
    };

    bool has_data = false;
    for (;;) {
        const LineReader::Status status = reader.NextView(line);
        if (status == LineReader::Status::End) break;
        if (status == LineReader::Status::DeviceError) return fail(RecordedFileError::Device);

        bool matched = false;
        for (const Heading& heading : headings) {
            // An exact match, so " [Data]" or a heading with a trailing blank is an ordinary line.
            if (line != heading.text) continue;
            matched = true;
            // Each value has a line of its own: "[MemoryBlock]" takes two lines, start then end.
            for (int i = 0; i < heading.count; ++i) {
                if (!next_value_line()) return fail(error);
                if (!ParseInt16(line, *heading.places[static_cast<std::size_t>(i)])) {
                    return fail(RecordedFileError::OutOfRange);
                }
            }
        }
        // A heading line has already had its values read, and any line that is neither a heading
        // nor "[Data]" is passed over.
        if (matched || line != "[Data]") continue;

        // The data section: the first line decides between one and three columns.
        std::vector<int16_t> output(kTransferSamples), a, b;
        std::size_t columns = 0;
        std::array<std::string_view, 4> fields;
        // Exactly 8192 lines are taken; a file that ends sooner fails through next_value_line with
        // MissingValueLine.
        for (std::size_t i = 0; i < kTransferSamples; ++i) {
            if (!next_value_line()) return fail(error);
            const std::size_t count = SplitFields(line, fields);
            if (i == 0) {
                // A first line of two values, or of four or more, fits neither kind of file.
                if (count != 1 && count != 3) return fail(RecordedFileError::Columns);
                columns = count;
                if (columns == 3) {
                    a.resize(kTransferSamples);
                    b.resize(kTransferSamples);
                }
            } else if (count != columns) {
                return fail(RecordedFileError::Columns);
            }
            // The first field is the output channel in both kinds of file.
            if (!ParseInt16(fields[0], output[i])) return fail(RecordedFileError::OutOfRange);
            if (columns == 3 && (!ParseInt16(fields[1], a[i]) || !ParseInt16(fields[2], b[i]))) {
                return fail(RecordedFileError::OutOfRange);
            }
        }
        // Stored only after the whole section parsed, so a later "[Data]" replaces an earlier one,
        // and a one-column section empties a and b.
        read.file.output = std::move(output);
        read.file.a = std::move(a);
        read.file.b = std::move(b);
        has_data = true;
    }
    // A file without "[Data]" (a settings file, say) fails even when its headings were read.
    if (!has_data) return fail(RecordedFileError::NoData);
    return read;
}

}  // namespace kelm
