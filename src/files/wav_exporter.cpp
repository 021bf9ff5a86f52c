/*
 * Encodes a measurement as a three-channel float WAV. Encode scales the counts into interleaved
 * frames, then has libsndfile write the file through virtual I/O callbacks. Length, Seek, Read,
 * Write and Tell act as a file over the caller's string, with MemoryFile holding the position they
 * share. Writing past the end grows the string, so libsndfile can go back and patch the header.
 */
#include "files/wav_exporter.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kelm {

namespace {

// A file in memory for libsndfile's virtual I/O: the WAV is made whole in memory, then written
// to its target in one atomic step.
struct MemoryFile {
    // Refers to Encode's output string, so the callbacks write straight into it.
    std::string& bytes;
    sf_count_t position = 0;
};

sf_count_t Length(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}

// SEEK_SET keeps base 0. With 10 bytes, Seek(-4, SEEK_END) gives 6. A seek past the end is
// allowed, and a later write fills the gap with zeros.
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = file->position;
    if (whence == SEEK_END) base = static_cast<sf_count_t>(file->bytes.size());
    if (base + offset < 0) return -1;
    file->position = base + offset;
    return file->position;
}

sf_count_t Read(void* data, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(file->bytes.size());
    // At or past the end nothing is read, and 0 is returned.
    if (count <= 0 || file->position >= size) return 0;
    // With 10 bytes, position 6 and count 8, only 4 bytes are copied.
    const sf_count_t n = std::min(count, size - file->position);
    std::memcpy(data, file->bytes.data() + file->position, static_cast<std::size_t>(n));
    file->position += n;
    return n;
}

sf_count_t Write(const void* data, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    if (count <= 0) return 0;
    const auto end = static_cast<std::size_t>(file->position + count);
    // With 10 bytes, position 8 and count 4, the string grows to 12 before the copy.
    if (end > file->bytes.size()) file->bytes.resize(end, '\0');
    std::memcpy(file->bytes.data() + file->position, data, static_cast<std::size_t>(count));
    file->position += count;
    return count;
}

sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

}  // namespace

bool WavExporter::Encode(const ExportedMeasurement& measurement, std::string& bytes) const {
    const std::size_t frames = measurement.output.size();
    // Frames are interleaved, so all three channels must have the same length; a rate of zero or
    // less is refused.
    if (measurement.rate_hz <= 0 || measurement.a.size() != frames ||
        measurement.b.size() != frames) {
        return false;
    }
    // Interleaved frames: output, A, B.
    std::vector<float> samples(frames * 3);
    for (std::size_t i = 0; i < frames; ++i) {
        // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0.
        samples[i * 3] = static_cast<float>(measurement.output[i]) / 32768.0f;
        samples[i * 3 + 1] = static_cast<float>(measurement.a[i]) / 32768.0f;
        samples[i * 3 + 2] = static_cast<float>(measurement.b[i]) / 32768.0f;
    }

    // Cleared so that no bytes from an earlier use of the string remain past the new file.
    bytes.clear();
    MemoryFile file{bytes};
    SF_VIRTUAL_IO io{&Length, &Seek, &Read, &Write, &Tell};
    SF_INFO info{};
    info.samplerate = measurement.rate_hz;
    info.channels = 3;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* sound = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (sound == nullptr) return false;
    const sf_count_t written =
        sf_writef_float(sound, samples.data(), static_cast<sf_count_t>(frames));
    // sf_close writes the final chunk sizes into the header.
    const bool closed = sf_close(sound) == 0;
    // A short write makes Encode fail even when the close succeeds; bytes may then hold a partial
    // file.
    return closed && written == static_cast<sf_count_t>(frames);
}

}  // namespace kelm
