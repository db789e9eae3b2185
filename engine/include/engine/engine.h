// SPDX-License-Identifier: MIT
// The help-database engine: the one way into help files.
//
// Help files are compressed databases (several may be appended in one file), ASCII
// topic files (topics start at lines beginning ">>") and plain text files (one topic).
// Every operation reports by return value; nothing is thrown. Nothing read from a file
// is trusted: offsets, lengths, counts and tree links are checked against the blocks
// that hold them, and a malformed file gives a shorter or empty topic or an open error.
//
// All state is global to the engine and single-threaded: the open files (one
// operating-system file handle at a time), the open databases and the back trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format/layout.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/oem.h"

// ---- Topics and databases -------------------------------------------------------

// High word: the database handle (nonzero for a real topic). Low word, compressed
// database: 0 none, bit 15 set = topic number in bits 0..14, 1..0x7FFF = context number
// (1-based position of a context string); ASCII topic file: the position of the topic's
// ">>" pair divided by four; plain text file: unused. 0 is no topic; 1..10 are the error
// codes of OpenDatabase.
using ContextNumber = std::uint32_t;

constexpr ContextNumber MakeContextNumber(WORD database, WORD low) {
  return (static_cast<ContextNumber>(database) << 16) | low;
}
constexpr WORD DatabaseHandleOf(ContextNumber cn) { return static_cast<WORD>(cn >> 16); }
constexpr WORD LowWordOf(ContextNumber cn) { return static_cast<WORD>(cn & 0xFFFF); }
constexpr bool IsOpenError(ContextNumber cn) { return cn <= 10; }
constexpr WORD kTopicNumberForm = 0x8000;

// Error codes of OpenDatabase.
constexpr ContextNumber kErrorRecordNotStored = 0;
constexpr ContextNumber kErrorFileNotFound = 1;
constexpr ContextNumber kErrorHeaderRead = 2;
constexpr ContextNumber kErrorTooManyFiles = 3;
constexpr ContextNumber kErrorBadAppended = 4;
constexpr ContextNumber kErrorNotHelpFile = 5;
constexpr ContextNumber kErrorNewerVersion = 6;
constexpr ContextNumber kErrorNoMemory = 7;
// The text of an error code, "" for codes without one (0 and 8 to 10) and any other value.
const char* OpenErrorText(ContextNumber code);

// Kinds of database (DatabaseRecord::kind, TopicBuffer kind byte).
constexpr BYTE kKindPlainText = 0;
constexpr BYTE kKindAscii = 2;
constexpr BYTE kKindCompressed = 3;
// The bits the operations test, in this order: compressed first, then ASCII topic file
// (which a compressed database also has set).
constexpr BYTE kKindCompressedBit = 1;
constexpr BYTE kKindAsciiBit = 2;

// The engine's record of one open database, as GetDatabaseInfo copies it out: 115
// bytes in this field order, little-endian, with nothing between the fields.
struct DatabaseRecord {
  WORD fileSlot;
  ContextNumber firstTopic;
  WORD tables[kTableKinds];
  BYTE kind;
  char fileName[14];  // base name cut to 13 characters; the full one: GetDatabaseFileName
  DWORD baseOffset;
  ContextNumber nextDatabase;
  BYTE header[kHeaderSize];
};
constexpr int kDatabaseRecordSize = 115;
constexpr int kDatabaseInfoSize = 116;  // the record and one zero byte

void PackDatabaseRecord(const DatabaseRecord& record, BYTE* bytes);    // writes 115 bytes
void UnpackDatabaseRecord(const BYTE* bytes, DatabaseRecord* record);  // reads 115 bytes
WORD HeaderWord(const DatabaseRecord& record, int offset);
DWORD HeaderDword(const DatabaseRecord& record, int offset);
// A record's database handle.
inline WORD HandleOf(const DatabaseRecord& record) { return DatabaseHandleOf(record.firstTopic); }
// The name in the record's header (up to its first NUL, at most 14 characters): "" for
// ASCII topic files and plain text files. It points into the record.
std::string_view DatabaseNameOf(const DatabaseRecord& record);

// Opens a help file (or finds it already open by file name or database name) and the
// databases appended to it. Returns the first topic, or an error code 0..7. A name may
// begin "$NAME:" (the prefix is dropped); "/" and "\" both separate directories.
ContextNumber OpenDatabase(const char* name);
// Why the last OpenDatabase failed, for a line under its message: the operating system's
// reason ("Permission denied", "Is a directory", "Not a regular file"), "Too many help
// files are open (at most N)" when the table of open files or databases is full, or ""
// when there is none to add (a file that is not a help file, say).
const char* OpenFailureReason();
// True when the last OpenDatabase failed because that table was full.
bool OpenFailedOnFullTable();
// The code page of a help file's text is held with its databases: every output of the
// file uses it. The rule, when set, gives the page of each file as it opens (from its
// absolute path), or none to have it guessed from the bytes of the file's topics
// (GuessCodePage); without a rule, and for an unknown database, the page is 437.
using CodePageRule = std::optional<CodePage> (*)(const std::string& path);
void SetCodePageRule(CodePageRule rule);
CodePage GetDatabaseCodePage(ContextNumber cn);
// Sets the page of every database of cn's file.
void SetDatabaseCodePage(ContextNumber cn, CodePage page);
// How many databases the file of cn's database stores in its chain, counted from its
// headers up to 65,535: more than were opened when the table of databases was full.
unsigned StoredDatabaseCount(ContextNumber cn);
// Closes the database of cn's high word with the databases appended to it; 0 closes all.
void CloseDatabase(ContextNumber cn);
// Closes the operating-system handle of the help file read last; the next read opens its
// file again. A process forked from this one calls it before its first read, so that it
// never moves the file offset of a descriptor it shares with the process it came from.
void ReleaseFileHandle();
// Copies the record of cn's database and a zero byte into the buffer. Returns 0, 116 when
// size is below 116 (nothing copied), or -1 when there is no such database.
std::int16_t GetDatabaseInfo(ContextNumber cn, void* buffer, std::int16_t size);
// The full base name of the file that holds cn's database ("" for an appended database).
// Writes at most capacity - 1 characters and a NUL; returns the full length.
WORD GetDatabaseFileName(ContextNumber cn, char* buffer, WORD capacity);
// The absolute path by which the file that holds cn's database was opened, "" for an
// unknown database.
std::string GetDatabaseFilePath(ContextNumber cn);
// The identity of the file that holds cn's database, as its reads reach it now; false
// for an unknown database or a file that cannot be reopened.
bool GetDatabaseFileIdentity(ContextNumber cn, FileIdentity* identity);
// Loads a table of kind 0..7 once and keeps it until the database closes. Returns its
// block handle, 0 when the database is unknown or has no such table, 0xFFFF when it
// could not be read. A table's block holds its stored bytes and one zero byte more
// (the keyword table: a 2,048-byte index in front as well).
HGLOBAL LoadTable(WORD database, int kind);
constexpr HGLOBAL kTableFailed = 0xFFFF;

// ---- Lookup and topic order ---------------------------------------------------------

// Result's low byte nonzero = match. Arguments: sought name, stored text, at most this
// many characters, case-sensitive flag, word-end flag.
using CompareRoutine = int (*)(const char* sought, const char* stored, WORD max, BYTE caseSensitive,
                               BYTE wordEnd);

int CompareContextName(const char* sought, const char* stored, WORD max, BYTE caseSensitive,
                       BYTE wordEnd);
// Finds a name ("database!context" or "context") from cn's database on. An empty name
// reads the two bytes after its NUL as a low word (a hotspot's number form), so an empty
// name must be followed by two readable bytes.
ContextNumber FindContextWith(const char* name, ContextNumber cn, CompareRoutine compare);
ContextNumber FindContext(const char* name, ContextNumber cn);
// An ASCII topic file's topics can be named only in its first 256 KB (a position must fit
// the context number's low word): true when cn's database is such a file that holds more.
bool AsciiTopicFileIsCut(ContextNumber cn);
ContextNumber NextTopic(ContextNumber cn);
// The number of cn's topic in its compressed database (what the topic-number form
// holds), for either form; 0xFFFF for a context number that names no topic and for a
// database of another kind.
WORD TopicNumberOfContext(ContextNumber cn);
ContextNumber PreviousTopic(ContextNumber cn);

// ---- Names and the back trace ---------------------------------------------------------

// Writes "database!context" into the buffer (never more than capacity bytes, NUL
// included). Returns 1 when written, 0 for an unknown database (empty text) or a
// compressed database whose context strings are not available ("database!").
BYTE ContextNameOf(char* buffer, WORD capacity, ContextNumber cn);
void RecordBackTrace(ContextNumber cn);
ContextNumber PopBackTrace();

// ---- Reading and decoding a topic -------------------------------------------------------

// A decoded topic inside a caller-owned, locked block: a 7-byte header (control
// character, hidden-line character, kind, cached line number, cached line offset) and
// the text with one NUL after it. `size` is the number of bytes of the block.
struct TopicBuffer {
  BYTE* bytes;
  WORD size;
};
constexpr int kTopicControlChar = 0;
constexpr int kTopicHiddenLineChar = 1;
constexpr int kTopicKind = 2;
constexpr int kTopicCachedLine = 3;
constexpr int kTopicCachedOffset = 5;
constexpr int kTopicText = 7;

// Stored length + 4, or 0 when the topic cannot be located.
WORD TopicStoredSize(ContextNumber cn);
// Reads the stored bytes into `stored` (zero-filled, `capacity` bytes, at least
// TopicStoredSize). Returns the size of the TopicBuffer to allocate, or 0.
WORD ReadTopic(ContextNumber cn, BYTE* stored, WORD capacity);
// Decodes the stored bytes into the TopicBuffer (zero-filled, at least ReadTopic's size).
// Returns 0 when the TopicBuffer was filled, nonzero when it was not.
BYTE DecodeTopic(const BYTE* stored, WORD storedCapacity, TopicBuffer* topic, ContextNumber cn);

// The three steps in one: the topic read and decoded into a new zero-filled movable block
// of *size bytes, which the caller frees. A topic that cannot be read gives an empty
// TopicBuffer; 0 only when memory cannot be had.
HGLOBAL DecodeTopicToBlock(ContextNumber cn, WORD* size);

// Decodes the topics of one database in turn, for walks over a whole database: its
// tables are looked up once and its topic text is read in large pieces, not a read per
// topic. A topic comes out exactly as DecodeTopicToBlock gives it; a topic of another
// database, of an ASCII topic file or of a plain text file is read the ordinary way. A
// database closed during the walk gives no more topics.
class TopicWalk {
 public:
  explicit TopicWalk(ContextNumber database);
  ~TopicWalk();
  TopicWalk(const TopicWalk&) = delete;
  TopicWalk& operator=(const TopicWalk&) = delete;
  // The topic in a buffer the walk owns until the next Decode or its end; {nullptr, 0}
  // when the topic cannot be read (where DecodeTopicToBlock gives an empty TopicBuffer).
  TopicBuffer Decode(ContextNumber cn);

 private:
  struct State;
  State* state_;
};

// ---- Lines and attributes ------------------------------------------------------------

// One colour run: the attribute (ColourTable row) and its length; 0xFFFF = rest of line.
struct LineAttribute {
  WORD attribute;
  WORD runLength;
};

// Lines count from 1; with control lines hidden (the default after DecodeTopic) lines
// that begin with the control character are left out.
WORD TopicLineCount(TopicBuffer* topic);
// Copies line n (at most capacity - 1 characters and a NUL; a line without text gives one
// blank). Returns characters copied + 1, 2 for a line without text, 0 for no such line.
WORD GetLineText(WORD line, WORD capacity, char* destination, TopicBuffer* topic);
// Writes the line's LineAttribute entries, the end entry {0, 0xFFFF} and a final word
// 0xFFFF, as far as they fit in `capacity` bytes. Returns the bytes of entries written.
WORD GetLineAttributes(WORD line, WORD capacity, void* destination, TopicBuffer* topic);
// Nonzero: every line counts (but one that begins with 0xFF); 0: control lines do not.
void SetControlLineMode(TopicBuffer* topic, BYTE everyLine);

// The stored parts of one line, for tools that show a topic exactly as it is stored.
struct LineRecordView {
  const BYTE* text;  // the line's characters
  WORD textLength;
  const BYTE* pairs;  // attribute/run byte pairs, up to the end mark or the block's end
  WORD pairCount;
  const BYTE* hotspots;  // hotspot records after the end mark, up to the block's end
  WORD hotspotBytes;
};
// 0 when there is no such line. ASCII and plain lines have no pairs and no hotspots.
BYTE GetLineRecord(WORD line, TopicBuffer* topic, LineRecordView* view);

// A line's colour runs, as the painter draws them: each attribute pair covers its run
// length from where the one before ended, and the text after the last pair is colour 0.
// Runs are clipped to the `length` characters of the caller's copy of the line's text.
// visit(colour, column, count) is called for each run that covers text, in order of
// column, with `colour` the pair's attribute modulo kTopicColourRows (a row of the colour
// table). A line of `maxRuns` pairs or more gives only its first `maxRuns` pairs and no
// run after them, as an attribute list that fills its buffer has no end entry.
constexpr BYTE kTopicColourRows = 8;
constexpr std::size_t kEveryRun = static_cast<std::size_t>(-1);

template <typename Visit>
void ForEachRun(const LineRecordView& line, std::size_t length, Visit visit,
                std::size_t maxRuns = kEveryRun) {
  std::size_t pairs = line.pairs ? line.pairCount : 0;
  bool toTheEnd = pairs < maxRuns;
  if (!toTheEnd) pairs = maxRuns;
  std::size_t column = 0;
  for (std::size_t i = 0; i < pairs && column < length; ++i) {
    std::size_t count =
        line.pairs[2 * i + 1] < length - column ? line.pairs[2 * i + 1] : length - column;
    if (count > 0) visit(BYTE(line.pairs[2 * i] % kTopicColourRows), column, count);
    column += count;
  }
  if (toTheEnd && column < length) visit(BYTE(0), column, length - column);
}

// The same for line `line` of the topic, in its current numbering; a line that does not
// exist is colour 0 throughout.
template <typename Visit>
void ForEachRun(TopicBuffer* topic, WORD line, std::size_t length, Visit visit,
                std::size_t maxRuns = kEveryRun) {
  LineRecordView view{};
  GetLineRecord(line, topic, &view);
  ForEachRun(view, length, visit, maxRuns);
}

// ---- Hotspots ---------------------------------------------------------------------------

// line and columns count from 1. crossReference points into the TopicBuffer: a context
// string with its NUL, or a 0 byte and a 16-bit little-endian number (three bytes), and
// may be handed to FindContext as it is.
struct HotspotPosition {
  WORD line;
  WORD firstColumn;
  WORD lastColumn;
  const BYTE* crossReference;
};

// Steps over one hotspot record in [at, end). Returns the byte after it, or null when
// no whole record is left.
const BYTE* NextHotspotRecord(const BYTE* at, const BYTE* end, BYTE* firstColumn, BYTE* lastColumn,
                              const BYTE** crossReference);
// direction 0: forward; > 0: forward to a hotspot whose first character upper-cased is
// the low byte; -1: backward; < -1: backward, letter = low byte of -direction.
BYTE FindHotspot(std::int16_t direction, TopicBuffer* topic, HotspotPosition* position);
const BYTE* HotspotAt(TopicBuffer* topic, HotspotPosition* position);
