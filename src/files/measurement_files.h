#pragma once

#include <string>

#include "common/message_box.h"
#include "common/sample_transfers.h"
#include "common/shared_records.h"
#include "files/section_reader.h"
#include "files/section_writer.h"

namespace kelm {

// LOAD: clears row 2 of the output wave, reads the waveform file into it (and its sample-rate
// code into the settings), and downloads 8192 samples in every case, also after a failure.
// Returns how the reading ended; failures have been shown already.
ReadError LoadOutputWave(const std::string& file_name, SharedRecords& records,
                         SampleTransfers& card, MessageBox& box);

// SAVE: uploads channel A and B (scaled) and the output channel (signed) into the measured wave,
// then writes the results file. Returns how the writing ended; failures have been shown already.
WriteError SaveResults(const std::string& file_name, SharedRecords& records, SampleTransfers& card,
                       MessageBox& box, const Clock& clock);

}  // namespace kelm
