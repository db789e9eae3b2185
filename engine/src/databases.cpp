// SPDX-License-Identifier: MIT
// Open databases: the DatabaseTable, the records, and the table loader.
//
// A database handle is the handle of the memory block that holds its 115-byte record,
// and only handles in the DatabaseTable are accepted: a ContextNumber kept after its
// database closed names no database, even when its handle now belongs to another block.
#include <algorithm>
#include <string>
#include <vector>

#include "format/huffman_tree.h"
#include "format/topic_codec.h"
#include "internal.h"

namespace {

WORD databaseTable[kDatabaseTableSize];
// The full base name of each entry's file: fileName holds only 13 characters, and a
// longer name must still be found "already open".
std::string fullFileNames[kDatabaseTableSize];
// Each entry's decoding tables, with the blocks of the tables they were built from.
struct DecodingEntry {
  HGLOBAL tree = 0;
  HGLOBAL keywords = 0;
  std::shared_ptr<const TopicCodec> codec;
};
DecodingEntry decodingEntries[kDatabaseTableSize];
// Each entry's open serial: a handle may come back for another database once its own
// has closed, a serial never does.
DWORD openSerials[kDatabaseTableSize];
DWORD lastSerial = 0;
// Each entry's code page: the same for every database of one file.
CodePage codePages[kDatabaseTableSize];
CodePageRule codePageRule = nullptr;

// From the top: entries are taken from the top (HighestFreeEntry), and a walk asks this
// at every topic.
int EntryOf(WORD database) {
  if (database == 0) return -1;
  for (int i = kDatabaseTableSize - 1; i >= 0; --i)
    if (databaseTable[i] == database) return i;
  return -1;
}

int HighestFreeEntry() {
  for (int i = kDatabaseTableSize - 1; i >= 0; --i)
    if (databaseTable[i] == 0) return i;
  return -1;
}

// The part of a name after its first ":" and after its last directory separator.
const char* BaseName(const char* name) {
  const char* colon = std::strchr(name, ':');
  const char* base = colon ? colon + 1 : name;
  for (const char* p = base; *p; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  return base;
}

bool NamesMatch(const char* base, const std::string& stored) {
  return CompareContextName(base, stored.c_str(), 0xFFFF, 0, 0) & 0xFF;
}

void ReleaseEntry(int entry) {
  FreeBlock(databaseTable[entry]);
  databaseTable[entry] = 0;
  fullFileNames[entry].clear();
  decodingEntries[entry] = DecodingEntry{};
  openSerials[entry] = 0;
  codePages[entry] = CodePage::k437;
}

// The bytes of a file's text that a guess of its page reads: enough for any help file's
// words, and a bound on the time a guess takes.
constexpr std::size_t kMostGuessedBytes = 256u << 10;

// The topic texts of every database of the file that begins at `first`, up to the bound.
std::string TextForGuess(ContextNumber first) {
  std::string text;
  DatabaseRecord record;
  if (!FetchRecord(DatabaseHandleOf(first), &record)) return text;
  WORD slot = record.fileSlot;
  for (int databases = 0; databases < kDatabaseTableSize && text.size() < kMostGuessedBytes;
       ++databases) {
    WORD handle = HandleOf(record);
    TopicWalk walk(record.firstTopic);
    auto add = [&](ContextNumber cn) {
      TopicBuffer topic = walk.Decode(cn);
      if (topic.bytes && topic.size > kTopicText)
        text.append(reinterpret_cast<const char*>(topic.bytes + kTopicText),
                    std::min<std::size_t>(topic.size - kTopicText, kMostGuessedBytes));
    };
    if (record.kind & kKindCompressedBit) {
      unsigned count = std::min<unsigned>(HeaderWord(record, kHeaderTopicCount), kTopicNumberForm);
      for (unsigned t = 0; t < count && text.size() < kMostGuessedBytes; ++t)
        add(MakeContextNumber(handle, static_cast<WORD>(kTopicNumberForm | t)));
    } else {
      // ASCII topic positions only grow along the walk; a plain text file has one topic.
      for (ContextNumber cn = record.firstTopic; cn != 0 && text.size() < kMostGuessedBytes;) {
        add(cn);
        ContextNumber next = (record.kind & kKindAsciiBit) ? NextTopic(cn) : 0;
        if (DatabaseHandleOf(next) != handle || LowWordOf(next) <= LowWordOf(cn)) break;
        cn = next;
      }
    }
    if (record.nextDatabase == 0 || !FetchRecord(DatabaseHandleOf(record.nextDatabase), &record) ||
        record.fileSlot != slot)
      break;
  }
  return text;
}

CodePage PageOfOpenedFile(WORD slot, ContextNumber first) {
  if (!codePageRule) return CodePage::k437;
  if (std::optional<CodePage> page = codePageRule(HelpFilePath(slot))) return *page;
  std::string text = TextForGuess(first);
  return GuessCodePage(reinterpret_cast<const BYTE*>(text.data()), text.size());
}

void SetFileCodePage(WORD slot, CodePage page) {
  DatabaseRecord record;
  for (int i = 0; i < kDatabaseTableSize; ++i)
    if (databaseTable[i] && FetchRecord(databaseTable[i], &record) && record.fileSlot == slot)
      codePages[i] = page;
}

bool SlotInUse(WORD slot) {
  DatabaseRecord other;
  for (int i = 0; i < kDatabaseTableSize; ++i)
    if (databaseTable[i] && FetchRecord(databaseTable[i], &other) && other.fileSlot == slot)
      return true;
  return false;
}

ContextNumber OpenDatabaseAt(WORD slot, DWORD offset, const char* name);

// Opens the databases appended after the one at `offset`; their errors only end the chain.
ContextNumber OpenAppended(WORD slot, DWORD offset, const DatabaseRecord& record) {
  DWORD size = HeaderDword(record, kHeaderDatabaseSize);
  std::uint64_t next = static_cast<std::uint64_t>(offset) + size;
  if (next <= offset || next > 0xFFFFFFFFu) return 0;
  ContextNumber appended = OpenDatabaseAt(slot, static_cast<DWORD>(next), "");
  return IsOpenError(appended) ? 0 : appended;
}

ContextNumber OpenDatabaseAt(WORD slot, DWORD offset, const char* name) {
  BYTE header[kHeaderSize] = {};
  if (ReadHelpFile(slot, offset, header, kHeaderSize) == 0) return kErrorHeaderRead;
  int entry = HighestFreeEntry();
  WORD magic = Le16(header + kHeaderMagic);
  bool compressed = IsCompressedMagic(magic);
  if (offset != 0 && !compressed) return kErrorBadAppended;
  if (entry < 0) return kErrorTooManyFiles;
  HGLOBAL handle = AllocBlock(kDatabaseRecordSize);
  if (handle == 0) return kErrorNoMemory;
  databaseTable[entry] = handle;
  fullFileNames[entry] = name;
  openSerials[entry] = ++lastSerial;

  DatabaseRecord record{};
  record.fileSlot = slot;
  record.firstTopic = MakeContextNumber(handle, 0);
  record.baseOffset = offset;
  std::strncpy(record.fileName, name, 13);

  if (IsNewerVersion(magic, Le16(header + kHeaderVersion))) {
    ReleaseEntry(entry);
    return kErrorNewerVersion;
  }
  if (compressed) {
    std::memcpy(record.header, header, kHeaderSize);
    record.kind = kKindCompressed;
    if (!StoreRecord(handle, record)) {
      ReleaseEntry(entry);
      return kErrorRecordNotStored;
    }
    ContextNumber first = ContextOfTopic(record, 0);
    ContextNumber next = OpenAppended(slot, offset, record);
    if (!FetchRecord(handle, &record)) return kErrorRecordNotStored;  // LoadTable changed it
    record.nextDatabase = next;
    record.firstTopic = first;
  } else if (magic == kMagicAscii) {
    record.kind = kKindAscii;
    record.header[kHeaderControlChar] = '>';
  } else if (magic & 0x8080) {
    ReleaseEntry(entry);
    return kErrorNotHelpFile;
  } else {
    record.kind = kKindPlainText;
    record.header[kHeaderControlChar] = 0xFF;
  }
  if (!StoreRecord(handle, record)) return kErrorRecordNotStored;
  return record.firstTopic;
}

void CloseOne(int entry, bool withAppended) {
  DatabaseRecord record;
  if (!FetchRecord(databaseTable[entry], &record)) return;
  if (withAppended && record.nextDatabase != 0) {
    // Only a database of the same file: the link may be stale if that one was closed alone.
    DatabaseRecord next;
    int nextEntry = EntryOf(DatabaseHandleOf(record.nextDatabase));
    if (nextEntry >= 0 && FetchRecord(databaseTable[nextEntry], &next) &&
        next.fileSlot == record.fileSlot)
      CloseOne(nextEntry, true);
  }
  for (int kind = 7; kind >= 0; --kind) FreeBlock(record.tables[kind]);
  WORD slot = record.fileSlot;
  ReleaseEntry(entry);
  // Databases of one file share its slot: it closes with the last of them, so that closing
  // an appended database alone does not pull the file from under the others.
  if (!SlotInUse(slot)) CloseHelpFile(slot);
}

}  // namespace

const char* OpenErrorText(ContextNumber code) {
  static const char* const kTexts[] = {"",
                                       "Help file not found",
                                       "ReadHelpFile failed on header",
                                       "Too many open helpfiles",
                                       "Bad appended file",
                                       "Not a tarnview file",
                                       "Newer or incompatable help file",
                                       "Memory allocation filed"};
  return code < 8 ? kTexts[code] : "";
}

void PackDatabaseRecord(const DatabaseRecord& record, BYTE* bytes) {
  // Offsets: 0 fileSlot, 2 firstTopic, 6 tables[8], 22 kind, 23 fileName[14],
  // 37 baseOffset, 41 nextDatabase, 45 header[70]; 115 in all.
  PutLe16(bytes, record.fileSlot);
  PutLe32(bytes + 2, record.firstTopic);
  for (int i = 0; i < 8; ++i) PutLe16(bytes + 6 + 2 * i, record.tables[i]);
  bytes[22] = record.kind;
  std::memcpy(bytes + 23, record.fileName, 14);
  PutLe32(bytes + 37, record.baseOffset);
  PutLe32(bytes + 41, record.nextDatabase);
  std::memcpy(bytes + 45, record.header, 70);
}

void UnpackDatabaseRecord(const BYTE* bytes, DatabaseRecord* record) {
  record->fileSlot = Le16(bytes);
  record->firstTopic = Le32(bytes + 2);
  for (int i = 0; i < 8; ++i) record->tables[i] = Le16(bytes + 6 + 2 * i);
  record->kind = bytes[22];
  std::memcpy(record->fileName, bytes + 23, 14);
  record->fileName[13] = 0;
  record->baseOffset = Le32(bytes + 37);
  record->nextDatabase = Le32(bytes + 41);
  std::memcpy(record->header, bytes + 45, 70);
}

std::string_view DatabaseNameOf(const DatabaseRecord& record) {
  const char* name = reinterpret_cast<const char*>(record.header + kHeaderName);
  return std::string_view(name, strnlen(name, kHeaderNameBytes));
}

WORD HeaderWord(const DatabaseRecord& record, int offset) { return Le16(record.header + offset); }
DWORD HeaderDword(const DatabaseRecord& record, int offset) { return Le32(record.header + offset); }

bool FetchRecord(WORD database, DatabaseRecord* record) {
  if (EntryOf(database) < 0) return false;
  LockedBlock<> block(database);
  if (!block || block.Size() < kDatabaseRecordSize) return false;
  UnpackDatabaseRecord(block.get(), record);
  return true;
}

bool StoreRecord(WORD database, const DatabaseRecord& record) {
  if (EntryOf(database) < 0) return false;
  LockedBlock<> block(database);
  if (!block || block.Size() < kDatabaseRecordSize) return false;
  PackDatabaseRecord(record, block.get());
  return true;
}

namespace {
std::string openFailureReason;
bool openTableFull = false;
}  // namespace

const std::string& TooManyFilesText() {
  static const std::string text =
      "Too many help files are open (at most " + std::to_string(kFileSlotCount) + ")";
  return text;
}

const char* OpenFailureReason() { return openFailureReason.c_str(); }
bool OpenFailedOnFullTable() { return openTableFull; }

ContextNumber OpenDatabase(const char* name) {
  openFailureReason.clear();
  openTableFull = false;
  if (!name) return kErrorFileNotFound;
  const char* base = BaseName(name);
  for (int i = 0; i < kDatabaseTableSize; ++i) {
    DatabaseRecord record;
    if (!databaseTable[i] || !FetchRecord(databaseTable[i], &record)) continue;
    if (NamesMatch(base, fullFileNames[i]) || NamesMatch(base, std::string(DatabaseNameOf(record))))
      return record.firstTopic;
  }
  WORD slot = OpenHelpFile(name);
  if (slot == 0) {
    openFailureReason = HelpFileOpenFailure();
    openTableFull = HelpFileSlotsWereFull();
    return kErrorFileNotFound;
  }
  ContextNumber result = OpenDatabaseAt(slot, 0, base);
  if (result == kErrorTooManyFiles) {
    openFailureReason = TooManyFilesText();
    openTableFull = true;
  }
  if (IsOpenError(result))
    CloseHelpFile(slot);
  else
    SetFileCodePage(slot, PageOfOpenedFile(slot, result));
  return result;
}

void SetCodePageRule(CodePageRule rule) { codePageRule = rule; }

CodePage GetDatabaseCodePage(ContextNumber cn) {
  int entry = EntryOf(DatabaseHandleOf(cn));
  return entry >= 0 ? codePages[entry] : CodePage::k437;
}

void SetDatabaseCodePage(ContextNumber cn, CodePage page) {
  DatabaseRecord record;
  if (FetchRecord(DatabaseHandleOf(cn), &record)) SetFileCodePage(record.fileSlot, page);
}

unsigned StoredDatabaseCount(ContextNumber cn) {
  DatabaseRecord record;
  if (!FetchRecord(DatabaseHandleOf(cn), &record)) return 0;
  if (record.kind != kKindCompressed) return 1;
  // The chain as OpenDatabaseAt would follow it, without opening anything.
  constexpr unsigned kMostCounted = 65535;
  unsigned count = 0;
  for (std::uint64_t offset = 0; count < kMostCounted && offset <= 0xFFFFFFFFu; ++count) {
    BYTE header[kHeaderSize] = {};
    if (ReadHelpFile(record.fileSlot, DWORD(offset), header, kHeaderSize) == 0) break;
    WORD magic = Le16(header + kHeaderMagic);
    if (!IsCompressedMagic(magic) || IsNewerVersion(magic, Le16(header + kHeaderVersion))) break;
    std::uint64_t next = offset + Le32(header + kHeaderDatabaseSize);
    if (next <= offset) {
      ++count;
      break;
    }
    offset = next;
  }
  return count;
}

void CloseDatabase(ContextNumber cn) {
  WORD database = DatabaseHandleOf(cn);
  if (database != 0) {
    int entry = EntryOf(database);
    if (entry >= 0) CloseOne(entry, true);
    return;
  }
  for (int i = 0; i < kDatabaseTableSize; ++i)
    if (databaseTable[i]) CloseOne(i, false);
}

std::int16_t GetDatabaseInfo(ContextNumber cn, void* buffer, std::int16_t size) {
  if (size < kDatabaseInfoSize) return kDatabaseInfoSize;
  DatabaseRecord record;
  if (!buffer || !FetchRecord(DatabaseHandleOf(cn), &record)) return -1;
  auto* bytes = static_cast<BYTE*>(buffer);
  PackDatabaseRecord(record, bytes);
  bytes[kDatabaseRecordSize] = 0;
  return 0;
}

WORD GetDatabaseFileName(ContextNumber cn, char* buffer, WORD capacity) {
  int entry = EntryOf(DatabaseHandleOf(cn));
  const std::string& name = entry >= 0 ? fullFileNames[entry] : std::string();
  if (buffer && capacity > 0) {
    std::size_t n = std::min<std::size_t>(name.size(), capacity - 1u);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
  }
  return static_cast<WORD>(std::min<std::size_t>(name.size(), 0xFFFF));
}

std::string GetDatabaseFilePath(ContextNumber cn) {
  DatabaseRecord record;
  return FetchRecord(DatabaseHandleOf(cn), &record) ? HelpFilePath(record.fileSlot) : std::string();
}

bool GetDatabaseFileIdentity(ContextNumber cn, FileIdentity* identity) {
  DatabaseRecord record;
  return FetchRecord(DatabaseHandleOf(cn), &record) && HelpFileIdentity(record.fileSlot, identity);
}

HGLOBAL LoadTable(WORD database, int kind) {
  DatabaseRecord record;
  if (kind < 0 || kind > 7 || !FetchRecord(database, &record)) return 0;
  if (record.tables[kind] != 0) return record.tables[kind];
  TableSpan span = TableSpanOf(LeReader(record.header, kHeaderSize), kind);
  if (!span.present) return 0;
  DWORD offset = span.offset;
  WORD size = span.size;
  // The keyword index holds 16-bit offsets into the block, so a larger table cannot be used.
  if (kind == kTableKeywords && size >= 63488) return kTableFailed;
  DWORD extra = kind == kTableKeywords ? kKeywordIndexBytes : 0;
  // One zero byte past the stored bytes, so that the last context string always ends.
  HGLOBAL block = AllocBlock(extra + size + 1);
  if (block == 0) return kTableFailed;
  record.tables[kind] = block;
  StoreRecord(database, record);

  BYTE* bytes = LockBlock(block);
  std::uint64_t at = static_cast<std::uint64_t>(record.baseOffset) + offset;
  DWORD got = bytes && at <= 0xFFFFFFFFu
                  ? ReadHelpFile(record.fileSlot, static_cast<DWORD>(at), bytes + extra, size)
                  : 0;
  bool sound = got != 0 && (kind != kTableHuffmanTree || HuffmanTreeIsSound(bytes, size));
  if (!sound) {
    // An unusable tree counts as a table that could not be read: nothing decodes with it.
    if (bytes) UnlockBlock(block);
    record.tables[kind] = 0;
    FreeBlock(block);
    StoreRecord(database, record);
    return kTableFailed;
  }
  if (kind == kTableKeywords) BuildKeywordIndex(bytes, size);
  // The decoding table and the keyword pool wait for the first decode: a search that an
  // index answers opens every file and decodes none of most.
  DecodingEntry& decoding = decodingEntries[EntryOf(database)];
  if (kind == kTableHuffmanTree) decoding = {block, decoding.keywords, nullptr};
  if (kind == kTableKeywords) decoding = {decoding.tree, block, nullptr};
  UnlockBlock(block);
  return block;
}

DWORD OpenSerialOf(WORD database) {
  int entry = EntryOf(database);
  return entry < 0 ? 0 : openSerials[entry];
}

bool DecodingTablesOf(WORD database, DecodingTables* tables) {
  HGLOBAL tree = LoadTable(database, kTableHuffmanTree);
  HGLOBAL keywords = LoadTable(database, kTableKeywords);
  tree = LoadTable(database, kTableHuffmanTree);
  DatabaseRecord record;
  if (!FetchRecord(database, &record) || record.tables[kTableKeywords] != keywords ||
      record.tables[kTableHuffmanTree] != tree)
    return false;
  DecodingEntry& decoding = decodingEntries[EntryOf(database)];
  if (!decoding.codec || decoding.tree != tree || decoding.keywords != keywords) {
    LoadedTable treeTable(database, kTableHuffmanTree);
    LoadedTable keywordTable(database, kTableKeywords);
    if ((tree && !treeTable.ok()) || (keywords && !keywordTable.ok())) return false;
    decoding.tree = tree;
    decoding.keywords = keywords;
    decoding.codec = BuildTopicCodec({treeTable.stored().data(), treeTable.stored().size()},
                                     {keywordTable.stored().data(), keywordTable.stored().size()});
  }
  tables->codec = decoding.codec;
  return tables->codec != nullptr;
}

void BuildKeywordIndex(BYTE* block, WORD size) {
  // Entries past the last whole record point at the zero byte after the table: an empty
  // keyword. A record that runs past the table's end is not indexed.
  for (std::size_t i = 0; i < kMostKeywords; ++i)
    PutLe16(block + 2 * i, static_cast<WORD>(kKeywordIndexBytes + size));
  ForEachKeywordRecord({block + kKeywordIndexBytes, size}, [&](std::size_t i, std::size_t at) {
    PutLe16(block + 2 * i, static_cast<WORD>(kKeywordIndexBytes + at));
  });
}
