// SPDX-License-Identifier: MIT
// A whole regular file seen read-only in memory: its pages are read from the disk only
// when touched, and shared with every other reader of the file, so that a reader who
// needs a few parts of a large file pays for those parts alone.
//
// Only a regular file is mapped; the path is opened without following a link at its
// last component and without waiting (a FIFO put in its place would hold the caller up).
// The bytes stay valid and unchanged until the MappedFile is closed or destroyed, as
// long as nobody cuts the file shorter meanwhile: files that are replaced by renaming a
// new file over them (AtomicFile) never are, as the old bytes keep their inode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mapped_file {

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  ~MappedFile();

  // 0, or the errno value that made it fail: ENOENT, ELOOP for a link, EINVAL for a file
  // that is not regular, empty, or larger than `largest` bytes. The descriptor is closed
  // before this returns; a MappedFile that was open is closed first.
  int Open(const std::string& path, std::uint64_t largest);
  void Close();
  bool IsOpen() const { return bytes_ != nullptr; }
  // Empty while closed.
  std::string_view Bytes() const { return {static_cast<const char*>(bytes_), bytes_ ? size_ : 0}; }

 private:
  void* bytes_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace mapped_file
