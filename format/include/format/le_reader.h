// SPDX-License-Identifier: MIT
// Little-endian access to file bytes. LeReader never reads outside its span: a value
// that would pass the end is a failed read (false, the output untouched) or, with the
// *Or readers, the fallback. The bare Le16/Le32 getters are for bytes already known to
// be inside their block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The first byte is the low one: 4C 4E reads as 0x4E4C.
inline std::uint16_t Le16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}
// Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
inline std::uint32_t Le32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}
// Overwrites two bytes in place, which the caller must have; the Append forms grow the vector
// instead.
inline void PutLe16(std::uint8_t* bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}
inline void PutLe32(std::uint8_t* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void AppendLe16(std::vector<std::uint8_t>* out, std::uint16_t value) {
  out->push_back(static_cast<std::uint8_t>(value));
  out->push_back(static_cast<std::uint8_t>(value >> 8));
}
// The low word goes first, so 0x12345678 is appended as 78 56 34 12.
inline void AppendLe32(std::vector<std::uint8_t>* out, std::uint32_t value) {
  AppendLe16(out, static_cast<std::uint16_t>(value));
  AppendLe16(out, static_cast<std::uint16_t>(value >> 16));
}

class LeReader {
 public:
  constexpr LeReader() = default;
  // Null data forces the size to 0, so every checked read then fails instead of dereferencing
  // null.
  constexpr LeReader(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(data ? size : 0) {}

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Unchecked: compare the offset with size() or call Has first.
  const std::uint8_t* At(std::size_t offset) const { return data_ + offset; }

  bool Has(std::size_t offset, std::size_t count) const {
    return offset <= size_ && count <= size_ - offset;
  }
  bool U8(std::size_t offset, std::uint8_t* out) const {
    if (!Has(offset, 1)) return false;
    *out = data_[offset];
    return true;
  }
  bool U16(std::size_t offset, std::uint16_t* out) const {
    if (!Has(offset, 2)) return false;
    *out = Le16(data_ + offset);
    return true;
  }
  bool U32(std::size_t offset, std::uint32_t* out) const {
    if (!Has(offset, 4)) return false;
    *out = Le32(data_ + offset);
    return true;
  }
  bool U64(std::size_t offset, std::uint64_t* out) const {
    if (!Has(offset, 8)) return false;
    *out = Le32(data_ + offset) | (std::uint64_t{Le32(data_ + offset + 4)} << 32);
    return true;
  }
  std::uint8_t U8Or(std::size_t offset, std::uint8_t fallback = 0) const {
    return Has(offset, 1) ? data_[offset] : fallback;
  }
  std::uint16_t U16Or(std::size_t offset, std::uint16_t fallback = 0) const {
    return Has(offset, 2) ? Le16(data_ + offset) : fallback;
  }
  std::uint32_t U32Or(std::size_t offset, std::uint32_t fallback = 0) const {
    return Has(offset, 4) ? Le32(data_ + offset) : fallback;
  }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};
