#include "files/results_file.h"

#include "common/sample_buffers.h"
#include "files/section_layout.h"
#include "files/section_reader.h"

namespace kelm {

ResultsRead ReadResultsFile(const std::string& path) {
    ResultsRead read;
    ResultsFile& results = read.results;
    results.output.assign(kTransferSamples, 0);
    results.a.assign(kTransferSamples, 0);
    results.b.assign(kTransferSamples, 0);

    // Data line i gives the output, A and B samples i, in this order.
    std::vector<int16_t*> samples;
    samples.reserve(3 * kTransferSamples);
    for (int i = 0; i < kTransferSamples; ++i) {
        samples.insert(samples.end(), {&results.output[i], &results.a[i], &results.b[i]});
    }
    bool have_data = false;
    std::vector<HeadingRule> rules = SettingsRules(results.settings);
    rules.push_back(
        {std::string(kDataHeading), std::move(samples), &have_data, 3, ReadError::ShortData});

    int lines = 0;
    read.result = ReadSections(path, rules, &lines);
    ReadResult& result = read.result;
    // A file that ends too early is told by how many lines it has, not by the missing one.
    if (result.error == ReadError::MissingValueLine || result.error == ReadError::ShortData) {
        --result.line;
    }
    if (result.ok() && !have_data) {
        result.error = ReadError::NoData;
        result.line = lines;
    }
    if (!result.ok()) read.results = {};
    return read;
}

}  // namespace kelm
