#pragma once

// A limit mask file as every front end reads it: the command line's --mask and the Bode window's
// mask button read the same bytes through the same parser, and refuse the same files.

#include <cstddef>
#include <string>

#include "analysis/limit_mask.h"

namespace kelm {

// A mask is a few hundred rows at most; a file larger than this is no mask.
inline constexpr std::size_t kMaxLimitMaskBytes = 16 * 1024 * 1024;

// The mask of the file at path. A file that cannot be read (missing, a folder, no permission)
// has the system's reason as its problem, one over kMaxLimitMaskBytes says so, and a file that
// can be read has the parser's, with its line.
analysis::LimitMaskRead ReadLimitMaskFile(const std::string& path);

}  // namespace kelm
