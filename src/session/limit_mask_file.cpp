#include "session/limit_mask_file.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace kelm {

analysis::LimitMaskRead ReadLimitMaskFile(const std::string& path) {
    analysis::LimitMaskRead refused;
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    // A folder opens, and reads as nothing: name it for what it is.
    std::error_code ignored;
    const bool folder = std::filesystem::is_directory(path, ignored);
    std::string bytes;
    // Read in pieces up to the bound, so that a device without end (/dev/zero) is refused too; a
    // pipe (a shell's <(...)) reads to its end.
    while (in && !folder && bytes.size() <= kMaxLimitMaskBytes) {
        std::array<char, 64 * 1024> piece;
        in.read(piece.data(), piece.size());
        bytes.append(piece.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (folder || !in.is_open() || in.bad()) {
        const int error = folder ? EISDIR : errno;
        refused.problem = error != 0 ? std::strerror(error) : "the file cannot be read";
        return refused;
    }
    if (bytes.size() > kMaxLimitMaskBytes) {
        refused.problem = "the file is larger than any limit mask (over 16 MiB)";
        return refused;
    }
    return analysis::ParseLimitMask(bytes);
}

}  // namespace kelm
