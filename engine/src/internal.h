// Operations shared between the engine's own files. Not part of the public interface;
// the engine's unit tests use them too.
#pragma once

#include <cstddef>
#include <cstring>

#include "engine/engine.h"

// ---- Bounds-checked little-endian access ---------------------------------------------

// A view of bytes whose readers fail, rather than read past the end, for an offset
// outside it.
struct ByteView {
  const BYTE* data = nullptr;
  std::size_t size = 0;

  bool Has(std::size_t offset, std::size_t count) const {
    return offset <= size && count <= size - offset;
  }
  bool U8(std::size_t offset, BYTE* out) const {
    if (!Has(offset, 1)) return false;
    *out = data[offset];
    return true;
  }
  bool U16(std::size_t offset, WORD* out) const {
    if (!Has(offset, 2)) return false;
    *out = static_cast<WORD>(data[offset] | (data[offset + 1] << 8));
    return true;
  }
  bool U32(std::size_t offset, DWORD* out) const {
    if (!Has(offset, 4)) return false;
    *out = static_cast<DWORD>(data[offset]) | (static_cast<DWORD>(data[offset + 1]) << 8) |
           (static_cast<DWORD>(data[offset + 2]) << 16) | (static_cast<DWORD>(data[offset + 3]) << 24);
    return true;
  }
};

inline WORD Le16(const BYTE* bytes) { return static_cast<WORD>(bytes[0] | (bytes[1] << 8)); }
inline void PutLe16(BYTE* bytes, WORD value) {
  bytes[0] = static_cast<BYTE>(value);
  bytes[1] = static_cast<BYTE>(value >> 8);
}
inline void PutLe32(BYTE* bytes, DWORD value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(value >> (8 * i));
}
inline DWORD Le32(const BYTE* bytes) {
  return static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) |
         (static_cast<DWORD>(bytes[2]) << 16) | (static_cast<DWORD>(bytes[3]) << 24);
}

inline BYTE FoldAsciiLower(BYTE c) { return c >= 'A' && c <= 'Z' ? static_cast<BYTE>(c + 32) : c; }
inline BYTE FoldAsciiUpper(BYTE c) { return c >= 'a' && c <= 'z' ? static_cast<BYTE>(c - 32) : c; }

// ---- Help files and memory blocks ------------------------------------------------------

constexpr int kFileSlotCount = 100;
constexpr DWORD kReadFailed = 0xFFFFFFFF;

// Returns the slot 1..100 of the opened file, or 0.
WORD OpenHelpFile(const char* name);
void CloseHelpFile(WORD slot);
// With a buffer: the bytes read (at most count), 0 on failure. Without: the file's length,
// or kReadFailed.
DWORD ReadHelpFile(WORD slot, DWORD offset, void* buffer, WORD count);
// The identity of the file the slot's reads reach now.
bool HelpFileIdentity(WORD slot, FileIdentity* identity);

HGLOBAL AllocBlock(DWORD size);
BYTE* LockBlock(HGLOBAL block);
void UnlockBlock(HGLOBAL block);
void FreeBlock(HGLOBAL block);

// Locks a block for one scope.
class LockedBlock {
 public:
  explicit LockedBlock(HGLOBAL block) : block_(block), bytes_(LockBlock(block)) {}
  ~LockedBlock() {
    if (bytes_) UnlockBlock(block_);
  }
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;
  BYTE* bytes() const { return bytes_; }
  std::size_t size() const { return bytes_ ? GlobalSize(block_) : 0; }
  explicit operator bool() const { return bytes_ != nullptr; }

 private:
  HGLOBAL block_;
  BYTE* bytes_;
};

// ---- Databases -------------------------------------------------------------------------

constexpr int kDatabaseTableSize = 100;
constexpr WORD kKeywordIndexBytes = 2048;
constexpr int kMaxKeywords = 1024;

bool FetchRecord(WORD database, DatabaseRecord* record);
bool StoreRecord(WORD database, const DatabaseRecord& record);
void BuildKeywordIndex(BYTE* block, WORD size);
// A record's database handle.
inline WORD HandleOf(const DatabaseRecord& record) { return DatabaseHandleOf(record.firstTopic); }

// ---- Lookup --------------------------------------------------------------------------

constexpr LONG kNoPosition = -1;
constexpr DWORD kAsciiAddressLimit = 262144;

WORD TopicNumberOf(const DatabaseRecord& record, ContextNumber cn);
ContextNumber ContextOfTopic(const DatabaseRecord& record, WORD topic);
LONG ScanAsciiTopics(const DatabaseRecord& record, const char* name, LONG start, CompareRoutine compare);
inline LONG PositionOfContext(ContextNumber cn) { return static_cast<LONG>(LowWordOf(cn)) * 4; }
ContextNumber ContextOfPosition(WORD database, LONG position);

// ---- Lines -------------------------------------------------------------------------------

struct LineLocation {
  bool found = false;
  std::size_t offset = 0;  // from the start of the TopicBuffer
  WORD count = 0;          // with kCountLines: the number of lines
};
constexpr WORD kCountLines = 0xFFFF;
LineLocation LocateLine(TopicBuffer* topic, WORD line);

// The bytes of a compressed line record at `offset`, bounded by the TopicBuffer.
struct CompressedLine {
  std::size_t textStart = 0, textLength = 0;
  std::size_t blockStart = 0, blockEnd = 0;  // attribute block after its length word
};
bool ReadCompressedLine(const TopicBuffer* topic, std::size_t offset, CompressedLine* line);
// The line's attribute pairs end at the 0xFF mark or the block's end; hotspots follow the mark.
void SplitAttributeBlock(const TopicBuffer* topic, const CompressedLine& line, std::size_t* pairCount,
                         std::size_t* hotspotStart);

// ---- Loaded tables ---------------------------------------------------------------------

// A table loaded through LoadTable and locked for one scope. `stored` covers the table's
// stored bytes; the block's zero byte after them is readable too.
class LoadedTable {
 public:
  LoadedTable(WORD database, int kind)
      : handle_(LoadTable(database, kind)), lock_(handle_ == kTableFailed ? 0 : handle_) {
    std::size_t extra = kind == kTableKeywords ? kKeywordIndexBytes : 0;
    if (lock_ && lock_.size() >= extra + 1) {
      block_ = ByteView{lock_.bytes(), lock_.size()};
      stored_ = ByteView{lock_.bytes() + extra, lock_.size() - extra - 1};
    }
  }
  bool ok() const { return block_.data != nullptr; }
  HGLOBAL handle() const { return handle_; }
  const ByteView& block() const { return block_; }
  const ByteView& stored() const { return stored_; }

 private:
  HGLOBAL handle_;
  LockedBlock lock_;
  ByteView block_, stored_;
};

// The position of the string after the one at `at` in a context-strings table.
inline std::size_t AfterString(const ByteView& strings, std::size_t at) {
  const void* nul = std::memchr(strings.data + at, 0, strings.size - at);
  return nul ? static_cast<const BYTE*>(nul) - strings.data + 1 : strings.size;
}
