// SPDX-License-Identifier: MIT
// Operations shared between the engine's own files. Not part of the public interface;
// the engine's unit tests use them too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <platform/kernel/ascii.h>
#include <platform/kernel/locked_block.h>
#include <platform/kernel/packed_bytes.h>

#include "engine/engine.h"
#include "format/le_reader.h"

// ---- Help files and memory blocks ------------------------------------------------------

constexpr int kFileSlotCount = 100;
constexpr DWORD kReadFailed = 0xFFFFFFFF;

// Returns the slot 1..100 of the opened file, or 0.
WORD OpenHelpFile(const char* name);
// Why the last OpenHelpFile failed, "" when it did not or no reason is known.
const char* HelpFileOpenFailure();
bool HelpFileSlotsWereFull();
// "Too many help files are open (at most N)" for the engine's limit.
const std::string& TooManyFilesText();
void CloseHelpFile(WORD slot);
// With a buffer: the bytes read (at most count), 0 on failure. Without: the file's length,
// or kReadFailed.
DWORD ReadHelpFile(WORD slot, DWORD offset, void* buffer, DWORD count);
// The identity of the file the slot's reads reach now.
bool HelpFileIdentity(WORD slot, FileIdentity* identity);
std::string HelpFilePath(WORD slot);

HGLOBAL AllocBlock(DWORD size);
BYTE* LockBlock(HGLOBAL block);
void UnlockBlock(HGLOBAL block);
void FreeBlock(HGLOBAL block);

// ---- Databases -------------------------------------------------------------------------

constexpr int kDatabaseTableSize = 100;
constexpr WORD kKeywordIndexBytes = 2 * kMostKeywords;

bool FetchRecord(WORD database, DatabaseRecord* record);
bool StoreRecord(WORD database, const DatabaseRecord& record);
void BuildKeywordIndex(BYTE* block, WORD size);
// Nonzero while the database is open; a database opened later never has the same serial.
DWORD OpenSerialOf(WORD database);

struct TopicCodec;
// What a database's topics decode with: the codec built from its Huffman tree and keyword
// table (either may be absent). It stays usable after the database closes.
struct DecodingTables {
  std::shared_ptr<const TopicCodec> codec;
};
// Loads the tree and the keyword table; false when either could not be loaded.
bool DecodingTablesOf(WORD database, DecodingTables* tables);

// ---- Lookup --------------------------------------------------------------------------

constexpr LONG kNoPosition = -1;
constexpr DWORD kAsciiAddressLimit = 262144;
// ASCII scans read no further: the text of the last topic that can be named (at most 64 KB)
// ends by then, so a huge file costs what its first 256 KB cost.
constexpr DWORD kAsciiScanLimit = kAsciiAddressLimit + 0x10000;

WORD TopicNumberOf(const DatabaseRecord& record, ContextNumber cn);
// The same with the context map given: null when it could not be loaded.
WORD TopicNumberWithMap(const DatabaseRecord& record, const LeReader* map, ContextNumber cn);
ContextNumber ContextOfTopic(const DatabaseRecord& record, WORD topic);
LONG ScanAsciiTopics(const DatabaseRecord& record, const char* name, LONG start,
                     CompareRoutine compare);
inline LONG PositionOfContext(ContextNumber cn) { return static_cast<LONG>(LowWordOf(cn)) * 4; }
ContextNumber ContextOfPosition(WORD database, LONG position);

// ---- Topics ----------------------------------------------------------------------------

// Sizes stay small enough that stored length + 4 and text length + 8 fit 16 bits.
constexpr WORD kMaxStoredLength = 0xFFFB;
constexpr WORD kMaxTextLength = 0xFFF7;

// The TopicBuffer size of a compressed topic of which `got` stored bytes were read.
WORD CompressedTopicSize(const BYTE* stored, DWORD got);
// The 7-byte header of a decoded topic.
void WriteTopicHeader(const DatabaseRecord& record, TopicBuffer* topic);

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
void SplitAttributeBlock(const TopicBuffer* topic, const CompressedLine& line,
                         std::size_t* pairCount, std::size_t* hotspotStart);

// ---- Loaded tables ---------------------------------------------------------------------

// A table loaded through LoadTable and locked for one scope. `stored` covers the table's
// stored bytes; the block's zero byte after them is readable too.
class LoadedTable {
 public:
  LoadedTable(WORD database, int kind)
      : handle_(LoadTable(database, kind)), lock_(handle_ == kTableFailed ? 0 : handle_) {
    std::size_t extra = kind == kTableKeywords ? kKeywordIndexBytes : 0;
    if (lock_ && lock_.Size() >= extra + 1) {
      block_ = LeReader(lock_.get(), lock_.Size());
      stored_ = LeReader(lock_.get() + extra, lock_.Size() - extra - 1);
    }
  }
  bool ok() const { return block_.data() != nullptr; }
  HGLOBAL handle() const { return handle_; }
  const LeReader& block() const { return block_; }
  const LeReader& stored() const { return stored_; }

 private:
  HGLOBAL handle_;
  LockedBlock<> lock_;
  LeReader block_, stored_;
};

// The position of the string after the one at `at` in a context-strings table.
inline std::size_t AfterString(const LeReader& strings, std::size_t at) {
  const void* nul = std::memchr(strings.At(at), 0, strings.size() - at);
  return nul ? static_cast<const BYTE*>(nul) - strings.data() + 1 : strings.size();
}

// The position after `count` strings from `at` (the table's end when it holds fewer).
// Names are short, so their ends are counted eight bytes at a time up to the word that
// holds the last one.
inline std::size_t AfterStrings(const LeReader& strings, std::size_t at, std::size_t count) {
  while (count > 0 && at + 8 <= strings.size()) {
    std::size_t ends =
        packed_bytes::CountMarked(packed_bytes::ZeroBytes(packed_bytes::Load(strings.At(at))));
    if (ends >= count) break;
    count -= ends;
    at += 8;
  }
  for (; count > 0 && at < strings.size(); --count) at = AfterString(strings, at);
  return at;
}
