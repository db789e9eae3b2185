// Little-endian reading and writing of file bytes. The reader never reads outside its
// span: a read that would pass the end gives `fallback` instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace compiler {

// Reads little-endian values through a borrowed pointer, so the bytes must outlive the reader,
// while the free functions below append values to a vector (Put) or overwrite bytes already in it
// (Set).
class LeReader {
 public:
  LeReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t size() const { return size_; }
  bool Has(std::size_t offset, std::size_t count) const {
    // Subtracting after the first test cannot wrap, whereas offset + count could. With 10 bytes,
    // offset 8 and count 2 pass, offset 9 and count 2 do not.
    return offset <= size_ && count <= size_ - offset;
  }
  std::uint8_t U8(std::size_t offset, std::uint8_t fallback = 0) const {
    return Has(offset, 1) ? data_[offset] : fallback;
  }
  std::uint16_t U16(std::size_t offset, std::uint16_t fallback = 0) const {
    if (!Has(offset, 2)) return fallback;
    return static_cast<std::uint16_t>(data_[offset] | data_[offset + 1] << 8);
  }
  std::uint32_t U32(std::size_t offset, std::uint32_t fallback = 0) const {
    if (!Has(offset, 4)) return fallback;
    return static_cast<std::uint32_t>(U16(offset)) | static_cast<std::uint32_t>(U16(offset + 2)) << 16;
  }
  // Does no bounds check, so call Has for the whole stretch before reading through the pointer.
  const std::uint8_t* At(std::size_t offset) const { return data_ + offset; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

inline void PutU16(std::vector<std::uint8_t>* out, std::uint16_t value) {
  out->push_back(static_cast<std::uint8_t>(value));
  out->push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void PutU32(std::vector<std::uint8_t>* out, std::uint32_t value) {
  PutU16(out, static_cast<std::uint16_t>(value));
  PutU16(out, static_cast<std::uint16_t>(value >> 16));
}
inline void SetU16(std::vector<std::uint8_t>* out, std::size_t offset, std::uint16_t value) {
  (*out)[offset] = static_cast<std::uint8_t>(value);
  (*out)[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
// All four bytes from offset on must already exist, since nothing here grows the vector.
inline void SetU32(std::vector<std::uint8_t>* out, std::size_t offset, std::uint32_t value) {
  SetU16(out, offset, static_cast<std::uint16_t>(value));
  SetU16(out, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace compiler
