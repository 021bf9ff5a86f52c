#include "files/sigrok_session_exporter.h"

#include <zip.h>

#include <bit>
#include <cstring>
#include <memory>

namespace kelm {

namespace {

// A channel as little-endian 32-bit floats, whatever the byte order of this machine: its counts,
// or its volts when there is a scale.
std::string LittleEndianFloats(std::span<const int16_t> counts,
                               const std::optional<VoltsScale>& volts, VoltsChannel channel) {
    std::string bytes(counts.size() * 4, '\0');
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const double value = volts ? volts->Volts(channel, counts[i]) : counts[i];
        const auto bits = std::bit_cast<uint32_t>(static_cast<float>(value));
        for (int k = 0; k < 4; ++k) bytes[i * 4 + k] = static_cast<char>(bits >> (8 * k));
    }
    return bytes;
}

struct ArchiveEntry {
    const char* name;
    std::string data;
};

// The archive is built in memory, so that the target is written in one atomic step afterwards.
bool ZipInMemory(const ArchiveEntry* entries, std::size_t count, std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (memory == nullptr) return false;

    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (archive == nullptr) {
        zip_source_free(memory);  // still ours when the open failed
        return false;
    }
    // The archive frees its source when closed or discarded; one more reference keeps the
    // memory to read the finished archive from.
    zip_source_keep(memory);
    const auto release =
        std::unique_ptr<zip_source_t, decltype(&zip_source_free)>(memory, &zip_source_free);

    for (std::size_t i = 0; i < count; ++i) {
        // The entry's data lives in `entries` until zip_close has read it.
        zip_source_t* source =
            zip_source_buffer(archive, entries[i].data.data(), entries[i].data.size(), 0);
        if (source == nullptr) {
            zip_discard(archive);
            return false;
        }
        if (zip_file_add(archive, entries[i].name, source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    if (zip_close(archive) < 0) {
        zip_discard(archive);
        return false;
    }

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(memory, &stat) < 0 || (stat.valid & ZIP_STAT_SIZE) == 0) return false;
    if (zip_source_open(memory) < 0) return false;
    bytes.resize(stat.size);
    const zip_int64_t read = zip_source_read(memory, bytes.data(), stat.size);
    zip_source_close(memory);
    return read == static_cast<zip_int64_t>(stat.size);
}

}  // namespace

std::string SigrokRateText(uint64_t hz) {
    static constexpr const char* kPrefixes[] = {"", "k", "M", "G"};
    int prefix = 0;
    uint64_t divisor = 1;
    while (prefix < 3 && hz / divisor >= 1000) {
        divisor *= 1000;
        ++prefix;
    }
    std::string text = std::to_string(hz / divisor);
    if (prefix > 0) {
        // The remainder with its leading zeros (3 digits per prefix step), trailing zeros cut.
        std::string fraction = std::to_string(divisor + hz % divisor).substr(1);
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
        if (!fraction.empty()) text += "." + fraction;
    }
    return text + " " + kPrefixes[prefix] + "Hz";
}

std::string SigrokMetadata(uint64_t hz, bool volts) {
    // libsigrok walks the keys in order: "total analog" makes the channels that the
    // "analogN" keys then name, so it must stand before them. With no logic channels, analog
    // channel N is entry analog-1-N. sigrok gives every analog value of a session the unit
    // volt, so counts say so in the channels' names ("OUT (counts): 2.00000 kV DC" is then
    // read as the counts it is).
    const char* const unit = volts ? "" : " (counts)";
    return "[global]\n"
           "sigrok version=0.5.2\n"
           "\n"
           "[device 1]\n"
           "samplerate=" +
           SigrokRateText(hz) +
           "\n"
           "total analog=3\n"
           "analog1=OUT" +
           unit +
           "\n"
           "analog2=A" +
           unit +
           "\n"
           "analog3=B" +
           unit + "\n";
}

bool SigrokSessionExporter::Encode(const ExportedMeasurement& measurement,
                                   std::string& bytes) const {
    if (measurement.rate_hz <= 0) return false;
    const ArchiveEntry entries[] = {
        {"version", "2"},
        {"metadata",
         SigrokMetadata(static_cast<uint64_t>(measurement.rate_hz), measurement.volts.has_value())},
        {"analog-1-1-1",
         LittleEndianFloats(measurement.output, measurement.volts, VoltsChannel::Output)},
        {"analog-1-2-1", LittleEndianFloats(measurement.a, measurement.volts, VoltsChannel::A)},
        {"analog-1-3-1", LittleEndianFloats(measurement.b, measurement.volts, VoltsChannel::B)},
    };
    return ZipInMemory(entries, std::size(entries), bytes);
}

}  // namespace kelm
