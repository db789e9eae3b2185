// SPDX-License-Identifier: MIT
// Documents as their authors wrote them, whether or not they are stored compressed: gzip,
// xz, bzip2 and zstd data is recognised by its first bytes, never by the file's name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace convert {

// The compression the bytes begin with: "gzip", "xz", "bzip2", "zstd", or "" for none.
std::string_view CompressionOf(std::string_view bytes);

// Replaces compressed *bytes with what they hold (concatenated members or frames too), at
// most `most` bytes of it; leaves other bytes as they are. False, with a sentence in
// *reason, when the data is damaged, cut short or holds more than `most` bytes.
bool Uncompress(std::string* bytes, std::size_t most, std::string* reason);

}  // namespace convert
