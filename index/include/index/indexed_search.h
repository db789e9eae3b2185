// SPDX-License-Identifier: MIT
// A text search's use of the word indexes (word_index.h) of the help files it walks.
//
// Indexes live in the user's cache, $XDG_CACHE_HOME/tarnview/index/ (by default
// ~/.cache/tarnview/index/), one file per help file named by its device and inode and
// holding the help file's whole identity, so that a changed or replaced file is never
// answered from an old index. An index that is missing, stale or foreign, or that proves
// damaged in the parts a search reads (CheckIndex reads all of it), is not used; the walk
// then reads every topic, and once the search has ended the file's index is built and
// written (atomically) by a background indexer (IndexFiles), ready for the next search.
// An IndexedSearch is used from the one thread that drives the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "index/word_index.h"
#include "platform/kernel/process.h"

namespace word_index {

// The folder of the indexes, "" when neither XDG_CACHE_HOME nor HOME names one. It and
// the folder it lies in are made readable by the user alone, and are used only while
// the user owns them and no one else may write to them.
std::string IndexFolder();

// Why the cache is not used, when it is not: the folder at fault and the reason ("another
// user owns it"); an empty reason when it is used or not there yet. Searches then neither
// read nor write an index, and say nothing: the caller tells the user once.
struct FolderProblem {
  std::string folder;
  std::string reason;
};
FolderProblem IndexFolderProblem();

// The most bytes the index folder holds: TARNVIEW_INDEX_MAX, else the key "IndexMax" of
// the section "WinTarnview" in KVX.INI, else 256 MB; a count of bytes, or one with K, M
// or G after it. Once indexes are written, those they replace are removed, then the
// least recently used until the folder is within the bound; temporary files of writers
// that were killed go once they are an hour old.
std::uint64_t IndexFolderBound();

// Removes the indexes whose help file has gone or changed, then keeps the folder within
// its bound. 0, or EACCES when the folder is not used.
int PruneIndexes();

// While one lives, the searches of this process (and of the processes it forks meanwhile)
// take the state of the index folder as it was when it began, and do not check the folder
// again for each help file: for a command that searches many files at once, not for a
// program that runs on.
class FolderCheckedOnce {
 public:
  FolderCheckedOnce();
  ~FolderCheckedOnce();
  FolderCheckedOnce(const FolderCheckedOnce&) = delete;
  FolderCheckedOnce& operator=(const FolderCheckedOnce&) = delete;
};

class IndexedSearch {
 public:
  // `text` must outlive the search. Without `useIndexes` no index is read.
  IndexedSearch(const char* text, bool useIndexes);
  ~IndexedSearch();
  IndexedSearch(const IndexedSearch&) = delete;
  IndexedSearch& operator=(const IndexedSearch&) = delete;
  struct File;

  // The walk means to read this database (its first topic): its file's index is read.
  void Plan(ContextNumber database);
  // Before reading a topic: false when its file's index shows it cannot hold the text.
  bool MustRead(ContextNumber topic);
  // True when its file's index shows that the topic holds the text (word_index.h tells
  // when it can): a search that only counts the topics need not read it.
  bool Holds(ContextNumber topic);
  // The topics of the database that MustRead will pass, -1 when it passes none for want
  // of an index.
  int TopicsToRead(ContextNumber database);
  // True when no topic that a walk from this database can reach may hold the text: the
  // file's index has no candidate and knows every topic of each of its databases the
  // search has met, all compressed (whose walks stay among their own topic numbers).
  bool NothingToRead(ContextNumber database);
  // True when the file's index knows every topic of this database and none may hold the
  // text: MustRead would pass over each.
  bool PassesOver(ContextNumber database);
  // How many topics of this database hold the text, when its file's index knows every
  // one of them and shows which (Holds would answer for each); -1 otherwise.
  int TopicsHolding(ContextNumber database);
  // The paths of the files the search has met that have no index it could use, when
  // one could be written and no other indexer is writing one: for IndexFiles.
  std::vector<std::string> UnindexedFiles() const;

 private:
  struct Database {
    File* file = nullptr;
    DWORD offset = 0;
    bool compressed = false;
  };
  Database* DatabaseOf(ContextNumber cn);
  bool KnowsEveryTopic(WORD handle, const Database& database);
  TopicKey KeyOf(ContextNumber cn, const Database& database);

  const char* text_;
  bool useIndexes_;
  std::map<WORD, Database> databases_;           // by database handle
  std::map<WORD, std::unique_ptr<File>> files_;  // by the engine's file slot
};

// What KeepIndexes found of a file's index.
struct KeptState {
  bool usable = false;    // it has an index that can be used
  bool narrowed = false;  // which narrows the search text to these candidates
  Candidates candidates;
};

// Reads and checks, side by side, the indexes of help files of these identities, all read
// in one code page, narrows
// each for the search text, and keeps those that can be used: the searches of this
// process, and of the processes it forks from now on, use them without reading them
// again.
std::vector<KeptState> KeepIndexes(const std::vector<FileIdentity>& files, const char* text,
                                   CodePage page);

// Waits until the indexes that searches have handed on are written, and then takes
// away the ones they replace (see IndexFolderBound).
void WaitForIndexWrites();

// Reads every topic of every database of the open file whose first topic is given and
// hands them on to be gathered into its index and written, files side by side. Gives
// where the result will be once WaitForIndexWrites returns: 0, or the errno value of the
// write that failed (ENOENT when there is no cache folder, EIO when the file's identity
// cannot be had or changed while it was read). Without `makeFolder` a cache folder that
// is missing is not made (ENOENT), as for a search's index built after it has ended. An
// indexer that holds the file's lock is waited for, and the index it wrote kept.
std::shared_ptr<const int> StartIndex(ContextNumber file, bool makeFolder = true);
// True when the open file has an index that a search can use.
bool HasIndex(ContextNumber file);
// What a full check of the open file's index finds: sound when its checksum and every
// part are right for the file as it is now, stale when it is whole but made for another
// state of the file (or another file), missing when there is none or the cache is not
// used, and damaged otherwise.
enum class IndexCheck { kSound, kDamaged, kStale, kMissing };
IndexCheck CheckIndex(ContextNumber file);
// StartIndex, waiting for its result.
int BuildIndex(ContextNumber file);

// Builds and writes the indexes of the help files at these paths, shared among `jobs`
// processes (this one and workers it forks), each file opened anew and indexed under
// the lock beside its index; the folder is flushed once at the end. The caller has none
// of the files open: the engine keeps one handle a file, which this closes. A file that
// another indexer is writing is passed over (EWOULDBLOCK), or with `waitForOthers` waited
// for; one whose index is there and up to date is not indexed again. Gives each file's
// result in the order of `paths`: 0, EWOULDBLOCK, or as StartIndex gives (EIO also when
// it no longer opens). Without `makeFolder` a cache folder removed meanwhile is not made
// again. `meanwhile`, when given, runs in this process once its workers have started and
// before it takes files of its own (its engine then has none of them open).
std::vector<int> IndexFiles(const std::vector<std::string>& paths, unsigned jobs, bool makeFolder,
                            bool waitForOthers, const std::function<void()>& meanwhile = {});

// The bounds of a background indexer that a search leaves behind (process.h): the files
// a search found without an index are indexed by one with
//   process::StartInBackground(kIndexerLimits,
//                              [&] { IndexFiles(paths, processors, false, false); })
// so that the search is no slower than one without indexes.
constexpr process::Limits kIndexerLimits{600, std::uint64_t{1} << 30};

}  // namespace word_index
