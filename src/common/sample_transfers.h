#pragma once

#include <cstdint>

#include "common/sample_buffers.h"

namespace kelm {

// The three block transfers between the sample buffers and card memory, as the file commands
// (LOAD, SAVE) need them. The card layer implements this over the port library; the file layer
// uses it without linking the card layer, so the waveform maker never links card code.
class SampleTransfers {
public:
    virtual ~SampleTransfers() = default;
    virtual void DownloadSamples(int16_t start, int16_t count, int16_t row,
                                 const OutputWave& output) = 0;
    virtual void UploadSignedSamples(int16_t start, int16_t count, int16_t row,
                                     MeasuredWave& measured) = 0;
    virtual void UploadScaledSamples(int16_t start, int16_t count, int16_t row,
                                     MeasuredWave& measured) = 0;
};

}  // namespace kelm
