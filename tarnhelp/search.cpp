// SPDX-License-Identifier: MIT
// tarnhelp search: the topics whose text contains a string, found as the viewer's global
// search finds them, with the files and the topics of large databases shared among
// worker processes.
//
// The engine keeps its open files, databases and memory blocks in tables global to the
// process, so threads could only take turns inside it, and reading and decoding is
// nearly all of a search. Each worker is therefore a process of its own with its own
// engine: it opens the files of its share of the work, searches its topics, and sends
// back the finished output of each piece; the first process prints the pieces in order.
//
// Each process narrows its walk of a file with the file's word index. With many more
// files than workers, each worker takes a run of whole files; otherwise the first process
// reads the indexes and shares the databases out in pieces. The files found without a
// usable index (by whichever process searched their first piece) are indexed once the
// search has ended, by one process that the first one leaves behind.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "commands.h"
#include "help_file.h"
#include "json.h"
#include "index/indexed_search.h"
#include "index/search_workers.h"
#include "platform/kernel/process.h"
#include "text/searched_lines.h"
#include "text/topic_text.h"

namespace {

constexpr const char* kUsage =
    "usage: tarnhelp search [-n | -c | -l | --json | --jsonl] [-H | --no-filename] [--jobs N]\n"
    "                       TEXT FILE...\n"
    "\n"
    "Prints every topic of the FILEs with a text line that contains TEXT, the letters\n"
    "A to Z matching either case: one line per topic, its name, a tab, and the first\n"
    "line that matches. Control lines and a topic's frozen heading lines are not\n"
    "searched. A TEXT that begins with '-' follows '--'.\n"
    "\n"
    "  -n          every matching line: the topic's name, a tab, the line's number (as\n"
    "              'show' prints the topic), a tab and the line\n"
    "  -c, --count the number of matching topics of each FILE\n"
    "  -l          only the names of the FILEs that have a match\n"
    "  -H, --with-filename\n"
    "              each line begins with its FILE and ':' (the default when several\n"
    "              FILEs are searched); JSON records always name their file\n"
    "  --no-filename\n"
    "              no FILE before the lines, even for several FILEs\n"
    "  --json      one JSON document with a record for each matching topic and its\n"
    "              matching lines (docs/json.md)\n"
    "  --jsonl     one JSON record a line\n"
    "  --jobs N    search with at most N worker processes (default: one for each\n"
    "              processor)\n"
    "  --no-index  read every topic, and read or write no word index\n"
    "  --codepage N\n"
    "              read the text in code page N (437 by default): its letters match\n"
    "              their capitals\n"
    "\n"
    "The word index of a FILE in ~/.cache/tarnview/index (see 'tarnhelp index')\n"
    "chooses the topics to read; a FILE without one is read whole, and its index is\n"
    "written in the background once the search has ended.\n"
    "\n"
    "Exit status 0 when something was found, 1 when nothing was, 2 when a FILE cannot\n"
    "be opened.\n";

enum class Output { kFirstLine, kEveryLine, kCount, kFiles, kJson, kJsonl };

struct Request {
  std::string pattern;  // OEM
  bool canMatch = true;
  Output output = Output::kFirstLine;
  unsigned jobs = 1;
  bool useIndexes = true;
  bool withFileName = false;  // text lines and counts begin with "FILE:"
};

// A piece of the work: topics [first, last) of one database of one file, or every topic
// of every database of the file.
constexpr std::size_t kEveryDatabase = static_cast<std::size_t>(-1);
struct Piece {
  std::size_t file;
  std::size_t database;
  std::size_t first;
  std::size_t last;
  std::size_t toRead = 0;  // what it will decode, as far as is known: the weight of its share
};

// What a piece gives: its output (for JSON, its records one a line) and the number of
// topics that matched; a piece of every database of a file also what was reported about
// the file, and whether it opened.
struct PieceResult {
  std::string text;
  std::uint32_t topics = 0;
  bool done = false;
  bool opened = true;
  std::string reports;
  std::vector<std::string> unindexed;  // the files to index found by searching it
};

// The topic's matching lines, read as the global search reads them and numbered as `show`
// counts lines. `all` false stops at the first.
std::vector<std::pair<unsigned, std::string>> MatchLines(std::vector<BYTE>& decoded,
                                                         const Request& request, bool all,
                                                         CodePage page) {
  std::vector<std::pair<unsigned, std::string>> matches;
  if (decoded.empty()) return matches;
  TopicBuffer topic = TopicBufferOf(decoded);
  ForEachSearchedLine(&topic, [&](const SearchedLine& line) {
    if (!TextContains(request.pattern.c_str(), line.text, page)) return true;
    matches.emplace_back(line.shownNumber, line.text);
    return all;
  });
  return matches;
}

// The file a worker has open, kept while its pieces stay in that file, with its word
// index and how many topics of each database this process has searched.
class OpenFile {
 public:
  explicit OpenFile(const Request& request) : request_(request) {}
  ~OpenFile() { Close(); }
  // False when the file cannot be opened (any more): reported when `report`, as it was
  // otherwise when the pieces were cut.
  bool Use(std::size_t index, const std::string& path, bool report) {
    if (index == index_ && first_) return true;
    Close();
    index_ = index;
    path_ = path;
    if (report) {
      first_ = OpenOrReport(path);
    } else {
      std::string enginePath = EnginePath(path);
      first_ = enginePath.empty() ? 0 : OpenDatabase(enginePath.c_str());
      if (IsOpenError(first_)) first_ = 0;
    }
    if (first_) chain_ = DatabaseChain(first_);
    if (first_) {
      words_ = std::make_unique<word_index::IndexedSearch>(request_.pattern.c_str(),
                                                           request_.useIndexes);
      for (const DatabaseRecord& record : chain_) words_->Plan(record.firstTopic);
    }
    return first_ != 0;
  }
  void Close() {
    words_.reset();
    if (first_) CloseDatabase(first_);
    first_ = 0;
    chain_.clear();
    topics_.clear();
    names_.clear();
    index_ = static_cast<std::size_t>(-1);
  }
  const std::vector<DatabaseRecord>& Chain() const { return chain_; }
  const std::vector<ContextNumber>& Topics(std::size_t database) {
    if (topics_.size() <= database) topics_.resize(database + 1);
    if (topics_[database].empty()) topics_[database] = TopicsOf(chain_[database]);
    return topics_[database];
  }
  word_index::IndexedSearch& Words() { return *words_; }
  // The open file's path when it has no index to use, to be indexed once the search has
  // ended.
  std::vector<std::string> Unindexed() const {
    if (!first_ || path_ == "-") return {};  // a copy of standard input, gone at the end
    return words_->UnindexedFiles();
  }
  const std::vector<std::vector<std::string>>& Names(std::size_t database) {
    if (names_.size() <= database) names_.resize(database + 1);
    if (names_[database].empty()) names_[database] = NamesByTopic(chain_[database]);
    return names_[database];
  }

 private:
  const Request& request_;
  std::unique_ptr<word_index::IndexedSearch> words_;
  std::string path_;
  std::size_t index_ = static_cast<std::size_t>(-1);
  ContextNumber first_ = 0;
  std::vector<DatabaseRecord> chain_;
  std::vector<std::vector<ContextNumber>> topics_;
  std::vector<std::vector<std::vector<std::string>>> names_;
};

void SearchTopics(const Request& request, const std::vector<std::string>& files, const Piece& piece,
                  OpenFile* open, PieceResult* found) {
  PieceResult& result = *found;
  const std::vector<ContextNumber>& topics = open->Topics(piece.database);
  bool json = request.output == Output::kJson || request.output == Output::kJsonl;
  bool all = request.output == Output::kEveryLine || json;
  bool counting = request.output == Output::kCount || request.output == Output::kFiles;
  // The piece's topics are read through one walk of the database: large reads, tables
  // looked up once; a topic whose text nowhere holds the pattern has no lines read.
  // The walk's tables are loaded at the first topic to read, which an index may leave out.
  std::optional<TopicWalk> walk;
  ContextNumber database = open->Chain()[piece.database].firstTopic;
  CodePage page = GetDatabaseCodePage(database);  // every topic of a database has its page
  // A count of a whole database that its index answers looks at none of its topics.
  int holding = counting && piece.first == 0 && piece.last >= topics.size()
                    ? open->Words().TopicsHolding(database)
                    : -1;
  if (holding >= 0) {
    result.topics += static_cast<std::uint32_t>(holding);
    return;
  }
  std::size_t last = open->Words().PassesOver(database) ? 0 : piece.last;
  for (std::size_t t = piece.first; t < last && t < topics.size(); ++t) {
    // One match is all that -l needs to know of a file.
    if (request.output == Output::kFiles && result.topics > 0) break;
    if (!open->Words().MustRead(topics[t])) continue;
    if (counting && open->Words().Holds(topics[t])) {
      ++result.topics;
      continue;
    }
    if (!walk) walk.emplace(database);
    TopicBuffer buffer = walk->Decode(topics[t]);
    if (!TopicMayContain(request.pattern.c_str(), buffer, page)) continue;
    std::vector<BYTE> decoded(buffer.bytes, buffer.bytes + buffer.size);
    std::vector<std::pair<unsigned, std::string>> matches = MatchLines(decoded, request, all, page);
    if (matches.empty()) continue;
    ++result.topics;
    std::string& out = result.text;
    if (!json) {
      if (request.output != Output::kFirstLine && request.output != Output::kEveryLine) continue;
      for (const auto& [number, text] : matches) {
        if (request.withFileName) out += files[piece.file] + ':';
        AppendDisplayText(&out, ListedName(topics[t]), page);
        if (request.output == Output::kEveryLine) out += '\t' + std::to_string(number);
        out += '\t';
        AppendDisplayText(&out, text, page);
        out += '\n';
      }
      continue;
    }
    const std::vector<std::vector<std::string>>& names = open->Names(piece.database);
    TopicPlace place{files[piece.file], static_cast<int>(piece.database + 1),
                     static_cast<unsigned>(t), topics[t],
                     t < names.size() ? names[t] : std::vector<std::string>{}};
    if (request.output == Output::kJsonl) {
      AppendFormat(&out);
      out += ", ";
    } else {
      out += '{';
    }
    AppendTopicFields(&out, place, TitleOf(decoded));
    out += ", \"matches\": [";
    for (std::size_t i = 0; i < matches.size(); ++i) {
      out += i ? ", {\"line\": " : "{\"line\": ";
      out += std::to_string(matches[i].first) + ", \"text\": ";
      AppendJsonString(&out, matches[i].second, page);
      out += '}';
    }
    out += "]}\n";
  }
}

PieceResult SearchPiece(const Request& request, const std::vector<std::string>& files,
                        const Piece& piece, OpenFile* open) {
  PieceResult result;
  result.done = true;
  if (piece.database != kEveryDatabase) {
    if (open->Use(piece.file, files[piece.file], false) && piece.database < open->Chain().size())
      SearchTopics(request, files, piece, open, &result);
    return result;
  }
  ReportInto(&result.reports);
  result.opened = open->Use(piece.file, files[piece.file], true);
  ReportInto(nullptr);
  for (std::size_t d = 0; result.opened && d < open->Chain().size(); ++d) {
    std::size_t count = open->Topics(d).size();
    SearchTopics(request, files, {piece.file, d, 0, count, 0}, open, &result);
  }
  return result;
}

// With many more files than workers, each worker takes a run of whole files as soon as
// it starts, and the first process opens none: nothing is read twice and the workers
// read their files' indexes side by side. Standard input is read by the first process.
bool ByWholeFiles(const Request& request, const std::vector<std::string>& files) {
  return request.jobs > 1 && files.size() >= 2 * std::size_t{request.jobs} &&
         std::find(files.begin(), files.end(), "-") == files.end();
}

// The pieces of every file that opens, in output order: a database is cut into pieces
// of a few dozen topics so that one large database is shared among the workers too. The
// files' indexes are read here, once, and kept for the workers.
std::vector<Piece> PiecesOf(const Request& request, const std::vector<std::string>& files,
                            std::vector<bool>* opened) {
  constexpr std::size_t kMostTopicsAPiece = 64;
  if (ByWholeFiles(request, files)) {
    std::vector<Piece> pieces;
    opened->assign(files.size(), true);
    for (std::size_t f = 0; f < files.size(); ++f) pieces.push_back({f, kEveryDatabase, 0, 0, 1});
    return pieces;
  }
  struct Database {
    DWORD offset;
    std::size_t topics;
  };
  std::vector<std::vector<Database>> databases(files.size());
  std::vector<FileIdentity> identities(files.size());
  opened->assign(files.size(), false);
  for (std::size_t f = 0; f < files.size(); ++f) {
    ContextNumber first = OpenOrReport(files[f]);
    if (!first) continue;
    (*opened)[f] = true;
    if (!GetDatabaseFileIdentity(first, &identities[f])) identities[f] = FileIdentity{};
    for (const DatabaseRecord& record : DatabaseChain(first))
      databases[f].push_back({record.baseOffset, TopicsOf(record).size()});
    CloseDatabase(first);
  }
  bool indexes = request.useIndexes && request.canMatch;
  std::vector<word_index::KeptState> kept =
      indexes ? word_index::KeepIndexes(identities, request.pattern.c_str(), ChosenCodePage())
              : std::vector<word_index::KeptState>(files.size());
  std::vector<Piece> pieces;
  for (std::size_t f = 0; f < files.size(); ++f) {
    bool share = request.jobs > 1;
    for (std::size_t d = 0; d < databases[f].size(); ++d) {
      std::size_t count = databases[f][d].topics;
      std::size_t candidates =
          kept[f].narrowed ? kept[f].candidates.CountIn(databases[f][d].offset) : count;
      std::size_t size = share ? kMostTopicsAPiece : std::max<std::size_t>(count, 1);
      for (std::size_t at = 0; at < count; at += size) {
        std::size_t last = std::min(count, at + size);
        // Candidates are taken as spread evenly over their database.
        pieces.push_back({f, d, at, last, count ? candidates * (last - at) / count : 0});
      }
    }
  }
  return pieces;
}

// A worker's result for each piece: its topic count, whether its file opened, the lengths
// of its reports, its text and its files to index (each ended by a NUL), then those three.
constexpr std::size_t kHeaderWords = 5;
// Only the process that searches a file's first piece names the file to index, when it
// has no index, so that it is built once.
bool FirstOfItsFile(const std::vector<Piece>& pieces, std::size_t i) {
  return i == 0 || pieces[i - 1].file != pieces[i].file;
}

std::string PackResult(const PieceResult& result, const std::string& unindexed) {
  std::uint64_t header[kHeaderWords] = {result.topics, result.opened, result.reports.size(),
                                        result.text.size(), unindexed.size()};
  std::string packed(reinterpret_cast<const char*>(header), sizeof header);
  return packed + result.reports + result.text + unindexed;
}

// False when the bytes are not a whole result.
bool UnpackResult(const std::string& packed, PieceResult* result) {
  std::uint64_t header[kHeaderWords];
  if (packed.size() < sizeof header) return false;
  std::memcpy(header, packed.data(), sizeof header);
  if (packed.size() - sizeof header != header[2] + header[3] + header[4]) return false;
  result->topics = static_cast<std::uint32_t>(header[0]);
  result->opened = header[1] != 0;
  result->reports.assign(packed, sizeof header, header[2]);
  result->text.assign(packed, sizeof header + header[2], header[3]);
  std::string_view paths(packed.data() + sizeof header + header[2] + header[3], header[4]);
  while (!paths.empty()) {
    std::size_t end = std::min(paths.find('\0'), paths.size());
    result->unindexed.emplace_back(paths.substr(0, end));
    paths.remove_prefix(std::min(end + 1, paths.size()));
  }
  result->done = true;
  return true;
}

std::vector<std::size_t> WeightsOf(const std::vector<Piece>& pieces) {
  std::vector<std::size_t> weights;
  for (const Piece& piece : pieces) weights.push_back(piece.toRead);
  return weights;
}

// Searches the pieces with the workers of `pool`, each taking a run of them. The pieces of
// a worker that could not be started, or that ended early, are left not done.
void SearchWithWorkers(const Request& request, const std::vector<std::string>& files,
                       const std::vector<Piece>& pieces, unsigned workers,
                       std::vector<PieceResult>* results,
                       std::optional<search_workers::Pool>* pool) {
  // The file a worker has open is kept from one of its pieces to the next.
  std::optional<OpenFile> open;
  // Each worker takes the next piece no worker has taken, and none is forked once the
  // others have taken every piece: a piece that an index answers takes less than a fork.
  pool->emplace(
      WeightsOf(pieces), workers,
      [&](std::size_t i) {
        if (!open) open.emplace(request);
        PieceResult result = SearchPiece(request, files, pieces[i], &*open);
        std::string unindexed;
        if (FirstOfItsFile(pieces, i))
          for (const std::string& path : open->Unindexed()) unindexed += path + '\0';
        return PackResult(result, unindexed);
      },
      search_workers::Sharing::kNextFree);
  auto take = [&](std::size_t i, std::string&& packed) {
    if (i < results->size()) UnpackResult(packed, &(*results)[i]);
  };
  while ((*pool)->Fork()) {
  }
  while (!(*pool)->Gather(-1, take)) {
  }
}

int RunSearch(const std::string& text, const std::vector<std::string>& files, Request request) {
  request.canMatch = CommandLineToOem(text.c_str(), &request.pattern, ChosenCodePage());
  word_index::FolderCheckedOnce folderChecked;
  std::vector<bool> opened;
  std::vector<Piece> pieces = PiecesOf(request, files, &opened);
  if (!request.canMatch) pieces.clear();
  std::vector<PieceResult> results(pieces.size());
  // Workers pay for themselves only with enough topics to decode: a search that the
  // indexes answer with a few candidates is done sooner in one process.
  constexpr std::size_t kTopicsAWorker = 32;
  unsigned workers = search_workers::WorkersFor(WeightsOf(pieces), request.jobs, kTopicsAWorker);
  // Whole files are taken one at a time by whichever worker is free, so their sizes need
  // not be known; opening a few files and their indexes is worth a worker's fork.
  constexpr std::size_t kFilesAWorker = 4;
  if (ByWholeFiles(request, files) && !pieces.empty())
    workers = static_cast<unsigned>(
        std::clamp<std::size_t>(files.size() / kFilesAWorker, 1, request.jobs));
  std::optional<search_workers::Pool> pool;
  if (workers > 1) SearchWithWorkers(request, files, pieces, workers, &results, &pool);

  std::string out;
  if (request.output == Output::kJson) {
    AppendFormat(&out);
    out += ", \"results\": [";
  }
  bool anyRecord = false;
  std::vector<std::uint64_t> perFile(files.size(), 0);
  // Without workers, and for what a worker that could not start (or ended early) left,
  // the pieces are searched here, each printed as soon as it is done.
  OpenFile open(request);
  std::vector<std::string> unindexed;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!results[i].done) {
      results[i] = SearchPiece(request, files, pieces[i], &open);
      if (FirstOfItsFile(pieces, i)) results[i].unindexed = open.Unindexed();
    }
    for (std::string& path : results[i].unindexed) unindexed.push_back(std::move(path));
    perFile[pieces[i].file] += results[i].topics;
    if (!results[i].opened) opened[pieces[i].file] = false;
    std::fputs(results[i].reports.c_str(), stderr);
    std::string records = std::move(results[i].text);
    if (request.output != Output::kJson) {
      out += records;
    } else {
      for (std::size_t at = 0; at < records.size();) {
        std::size_t end = records.find('\n', at);
        out += anyRecord ? ",\n  " : "\n  ";
        anyRecord = true;
        out.append(records, at, end - at);
        at = end + 1;
      }
    }
    WriteOut(out);
    out.clear();
  }
  open.Close();
  bool found = false;
  for (std::size_t f = 0; f < files.size(); ++f) {
    found = found || perFile[f] > 0;
    if (request.output == Output::kCount && opened[f])
      out += (request.withFileName ? files[f] + ":" : std::string()) + std::to_string(perFile[f]) +
             "\n";
    else if (request.output == Output::kFiles && perFile[f] > 0)
      out += files[f] + "\n";
  }
  if (request.output == Output::kJson) out += "]}\n";
  WriteOut(out);
  // One process for all of them, started only now: forking one from each worker as it
  // ended kept the search waiting for the slowest worker's forks.
  if (!unindexed.empty())
    process::StartInBackground(word_index::kIndexerLimits, [&] {
      word_index::IndexFiles(unindexed, std::max(1u, std::thread::hardware_concurrency()), false,
                             false);
    });
  if (std::find(opened.begin(), opened.end(), false) != opened.end()) return kExitCannotOpen;
  return found ? kExitSuccess : kExitNotFound;
}

}  // namespace

void AddSearch(CLI::App* app, int* status) {
  CLI::App* command = AddCommand(app, "search", kUsage);
  auto text = std::make_shared<std::string>();
  auto files = std::make_shared<std::vector<std::string>>();
  auto flags = std::make_shared<std::array<bool, 5>>();
  auto jobs = std::make_shared<unsigned>(std::max(1u, std::thread::hardware_concurrency()));
  auto noIndex = std::make_shared<bool>(false);
  auto withFileName = std::make_shared<bool>(false);
  auto noFileName = std::make_shared<bool>(false);
  CLI::Option* every = command->add_flag("-n", (*flags)[0]);
  CLI::Option* count = command->add_flag("-c,--count", (*flags)[1])->excludes(every);
  CLI::Option* names = command->add_flag("-l", (*flags)[2])->excludes(every)->excludes(count);
  CLI::Option* json =
      command->add_flag("--json", (*flags)[3])->excludes(every)->excludes(count)->excludes(names);
  command->add_flag("--jsonl", (*flags)[4])
      ->excludes(every)
      ->excludes(count)
      ->excludes(names)
      ->excludes(json);
  command->add_option("--jobs", *jobs)->check(CLI::Range(1u, 1024u));
  command->add_flag("--no-index", *noIndex);
  CLI::Option* with = command->add_flag("-H,--with-filename", *withFileName);
  command->add_flag("--no-filename", *noFileName)->excludes(with);
  command->add_option("TEXT", *text)->required();
  command->add_option("FILE", *files)->required();
  command->callback([=] {
    Request request;
    const Output forms[] = {Output::kEveryLine, Output::kCount, Output::kFiles, Output::kJson,
                            Output::kJsonl};
    for (std::size_t i = 0; i < flags->size(); ++i)
      if ((*flags)[i]) request.output = forms[i];
    request.jobs = *jobs;
    request.useIndexes = !*noIndex && CheckIndexFolder();
    // As grep names the file of each line when it searches several.
    request.withFileName = *withFileName || (files->size() > 1 && !*noFileName);
    *status = RunSearch(*text, *files, request);
  });
}
