// SPDX-License-Identifier: MIT
// The word indexes in the user's cache: finding, reading and checking one for an open
// help file, narrowing a walk with it, and building and writing one where there was none.
#include "index/indexed_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/kernel/atomic_file.h"
#include "platform/kernel/file_lock.h"
#include "platform/kernel/mapped_file.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"

namespace word_index {
namespace {

// An index holds at most a few bytes per byte of its help file; anything much larger is
// not one of ours, and is not read into memory.
std::uint64_t LargestIndexFor(const FileIdentity& identity) {
  return 16 * identity.size + (1u << 20);
}

std::string IndexPath(const std::string& folder, const FileIdentity& identity) {
  char name[64];
  std::snprintf(name, sizeof name, "/%llx-%llx.idx",
                static_cast<unsigned long long>(identity.device),
                static_cast<unsigned long long>(identity.inode));
  return folder + name;
}

// Held by the process that builds and writes the index, from the first topic read to the
// rename, so that no second indexer does the same work meanwhile.
std::string LockPath(const std::string& folder, const FileIdentity& identity) {
  return IndexPath(folder, identity) + ".lock";
}

bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modifiedNanoseconds == b.modifiedNanoseconds;
}

// A help file's index, mapped and opened: the index reads the mapping, which lives as
// long as it does.
struct OpenedIndex {
  mapped_file::MappedFile file;
  Index index;
};

// False when the index is missing, not a regular file (a FIFO, a link: see MappedFile),
// stale, or found unsound by opening it.
bool OpenIndex(const std::string& path, const FileIdentity& identity, CodePage page,
               OpenedIndex* opened) {
  return opened->file.Open(path, LargestIndexFor(identity)) == 0 &&
         opened->index.Open(opened->file.Bytes(), identity, page);
}

// Makes the folder and any missing parent readable by the user alone, as cache folders
// are meant to be (the index tells what the help files say). 0 or an errno value.
int MakeFolder(const std::string& folder) {
  if (folder.empty()) return ENOENT;
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) break;
  }
  std::error_code error;
  return std::filesystem::is_directory(folder, error) ? 0 : ENOTDIR;
}

std::string ParentOf(const std::string& folder) {
  std::size_t slash = folder.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : folder.substr(0, slash);
}

// Why one folder of the cache may not be used, "" when it may. Whoever else may write to
// it could plant links or indexes that hide matches, so it must be the user's own, no one
// else's to write, and reached by no link another user made.
std::string UnsafeFolderReason(const std::string& folder) {
  struct stat link {};
  if (::lstat(folder.c_str(), &link) != 0) return std::strerror(errno);
  if (S_ISLNK(link.st_mode) && link.st_uid != ::geteuid()) return "a link another user made";
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return "not a folder";
  if (info.st_uid != ::geteuid()) return "another user owns it";
  if (info.st_mode & (S_IWGRP | S_IWOTH)) return "other users may write to it";
  return {};
}

// 0 when the index folder and the one it lies in can be used, ENOENT when one is missing
// (or there is no cache), EACCES when one is unsafe: `problem` then says which and why.
int FolderState(const std::string& folder, FolderProblem* problem = nullptr) {
  if (folder.empty()) return ENOENT;
  for (const std::string& part : {ParentOf(folder), folder}) {
    if (::access(part.c_str(), F_OK) != 0) return ENOENT;
    std::string reason = UnsafeFolderReason(part);
    if (reason.empty()) continue;
    if (problem) *problem = {part, reason};
    return EACCES;
  }
  return 0;
}

// The folder's state as FolderCheckedOnce found it, while one lives.
struct CheckedFolder {
  int holders = 0;
  std::string folder;
  int state = 0;
};
CheckedFolder& Checked() {
  static CheckedFolder checked;
  return checked;
}

// FolderState, or what FolderCheckedOnce found.
int SearchedFolderState(const std::string& folder) {
  const CheckedFolder& checked = Checked();
  return checked.holders > 0 && checked.folder == folder ? checked.state : FolderState(folder);
}

bool FolderIsWritable(const std::string& folder) {
  return MakeFolder(folder) == 0 && FolderState(folder) == 0 &&
         ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// The help files whose indexes this process has written since the cache was last tidied,
// by the folder they were written to.
std::mutex writtenMutex;
struct Written {
  std::set<std::string> helpFiles;
  std::set<std::string> indexes;  // the names of their indexes in the folder
};
std::map<std::string, Written> writtenHelpFiles;

// The folder was made before the gathering began: one removed since (a test's scratch
// folder, a cache cleared) is not made again by a write that may outlive the search.
// Writes the index into a temporary file beside its name, for CommitIndexFile.
int WriteIndexBytes(const std::string& folder, const FileIdentity& identity,
                    const std::string& helpFile, Builder* builder, atomic_file::AtomicFile* file) {
  std::string path = IndexPath(folder, identity);
  // The folder is the user's alone, so whatever other than an index stands at the name
  // (a link above all, which the writer would follow) is taken away, not written through.
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && ::unlink(path.c_str()) != 0)
    return errno;
  if (int error = file->Open(path)) return error;
  // A failed write sticks in the file and is what Commit gives back.
  builder->Finish(identity, helpFile,
                  [&](std::string_view piece) { return file->Write(piece) == 0; });
  return 0;
}

// Flushes the written index and gives it its name. The folder is flushed by the caller,
// once for all the files it indexes.
int CommitIndexFile(const std::string& folder, const std::string& helpFile,
                    atomic_file::AtomicFile* file) {
  int error = file->Commit(atomic_file::Sync::kFolderLater);
  if (error == 0 && !helpFile.empty()) {
    const std::string& path = file->TargetPath();
    std::lock_guard<std::mutex> lock(writtenMutex);
    writtenHelpFiles[folder].helpFiles.insert(helpFile);
    writtenHelpFiles[folder].indexes.insert(path.substr(path.rfind('/') + 1));
  }
  return error;
}

int WriteIndexFile(const std::string& folder, const FileIdentity& identity,
                   const std::string& helpFile, Builder* builder) {
  atomic_file::AtomicFile file;
  if (int error = WriteIndexBytes(folder, identity, helpFile, builder, &file)) return error;
  return CommitIndexFile(folder, helpFile, &file);
}

// A thread that gathers decoded topics into their files' indexes and writes them, while
// the walk reads on. There are a few, each file's builder handed to one of them (its
// lane), which alone touches it from then on; files in different lanes are indexed side
// by side.
class IndexWorker {
 public:
  static constexpr std::size_t kLanes = 4;
  static IndexWorker& Lane(std::size_t lane) {
    static IndexWorker workers[kLanes];
    return workers[lane % kLanes];
  }
  static std::size_t NextLane() {
    static std::size_t next = 0;
    return next++ % kLanes;
  }
  ~IndexWorker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    jobAdded_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // Copies of decoded topics for the builder, handed on together so that the two
  // threads seldom meet. When the lane has fallen too far behind, this waits for it.
  struct Batch {
    std::vector<std::pair<TopicKey, std::size_t>> topics;  // key and size, in order
    std::vector<BYTE> bytes;
  };
  void Add(const std::shared_ptr<Builder>& builder, Batch* batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::size_t size = batch->bytes.size();
    room_.wait(lock,
               [&] { return pendingBytes_ == 0 || pendingBytes_ + size <= kMostPendingBytes; });
    pendingBytes_ += size;
    jobs_.push_back({builder, std::move(*batch), {}, {}, {}, Job::kGather, nullptr, nullptr, {}});
    *batch = Batch{};
    Start();
    lock.unlock();
    jobAdded_.notify_one();
  }
  // `result`, when given, receives 0 or the errno value of the write; `held` is let go
  // once it is written.
  void Write(const std::shared_ptr<Builder>& builder, const std::string& folder,
             const FileIdentity& identity, const std::string& helpFile, std::shared_ptr<int> result,
             std::shared_ptr<FileLock> held) {
    std::unique_lock<std::mutex> lock(mutex_);
    jobs_.push_back({builder,
                     {},
                     folder,
                     identity,
                     helpFile,
                     Job::kWrite,
                     std::move(result),
                     std::move(held),
                     {}});
    Start();
    lock.unlock();
    jobAdded_.notify_one();
  }
  // Commits an index written already (WriteIndexBytes), so that its fsync runs while the
  // caller gathers its next file; `result` and `held` as for Write.
  void Commit(std::unique_ptr<atomic_file::AtomicFile> file, const std::string& folder,
              const std::string& helpFile, std::shared_ptr<int> result,
              std::shared_ptr<FileLock> held) {
    std::unique_lock<std::mutex> lock(mutex_);
    jobs_.push_back({nullptr,
                     {},
                     folder,
                     {},
                     helpFile,
                     Job::kCommit,
                     std::move(result),
                     std::move(held),
                     std::move(file)});
    Start();
    lock.unlock();
    jobAdded_.notify_one();
  }
  void Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    allDone_.wait(lock, [&] { return jobs_.empty() && !busy_; });
  }

 private:
  // Decoded topics waiting for the lane's builders.
  static constexpr std::size_t kMostPendingBytes = 4u << 20;
  struct Job {
    std::shared_ptr<Builder> builder;
    Batch batch;
    std::string folder;
    FileIdentity identity;
    std::string helpFile;
    enum Kind { kGather, kWrite, kCommit } kind;
    std::shared_ptr<int> result;
    std::shared_ptr<FileLock> held;
    std::unique_ptr<atomic_file::AtomicFile> file;  // for kCommit
  };

  // A process forked while the lane was idle has the lane's thread object but not the
  // thread: it starts its own.
  void Start() {
    if (thread_.joinable() && owner_ != ::getpid()) new (&thread_) std::thread();
    if (!thread_.joinable()) {
      owner_ = ::getpid();
      thread_ = std::thread([this] { Run(); });
    }
  }
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      jobAdded_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      busy_ = true;
      lock.unlock();
      if (job.kind == Job::kWrite) {
        int error = WriteIndexFile(job.folder, job.identity, job.helpFile, job.builder.get());
        if (job.result) *job.result = error;
      } else if (job.kind == Job::kCommit) {
        int error = CommitIndexFile(job.folder, job.helpFile, job.file.get());
        if (job.result) *job.result = error;
      } else {
        BYTE* at = job.batch.bytes.data();
        for (auto [key, size] : job.batch.topics) {
          TopicBuffer topic{at, static_cast<WORD>(size)};
          job.builder->AddTopic(key, &topic);
          at += size;
        }
      }
      std::size_t size = job.batch.bytes.size();
      job = Job{};
      lock.lock();
      pendingBytes_ -= size;
      busy_ = false;
      room_.notify_all();
      if (jobs_.empty()) allDone_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable jobAdded_, allDone_, room_;
  std::deque<Job> jobs_;
  std::size_t pendingBytes_ = 0;
  bool busy_ = false, stopping_ = false;
  std::thread thread_;
  pid_t owner_ = 0;  // the process whose thread thread_ is
};

bool RecordOf(ContextNumber cn, DatabaseRecord* record) {
  BYTE info[kDatabaseInfoSize];
  if (GetDatabaseInfo(cn, info, sizeof info) != 0) return false;
  UnpackDatabaseRecord(info, record);
  return true;
}

TopicKey KeyFor(ContextNumber cn, DWORD databaseOffset, bool compressed) {
  WORD low = LowWordOf(cn);
  // A topic number is its own key; a context name's is its topic's number.
  if (compressed && !(low & kTopicNumberForm)) {
    WORD number = TopicNumberOfContext(cn);
    if (number < kTopicNumberForm) low = static_cast<WORD>(kTopicNumberForm | number);
  }
  return {databaseOffset, low};
}

}  // namespace

std::string IndexFolder() {
  // A relative XDG_CACHE_HOME is to be ignored.
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') return std::string(cache) + "/tarnview/index";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache/tarnview/index";
  return {};
}

// ---- Upkeep of the cache ----------------------------------------------------------

namespace {

constexpr std::uint64_t kDefaultFolderBound = 256ull << 20;
// A writer's temporary file this old belongs to a writer that was killed.
constexpr std::time_t kStaleTemporarySeconds = 60 * 60;

// "256M", "256MB", "1G", "512K" (binary units) or a count of bytes; false for anything else.
bool ParseSize(const char* text, std::uint64_t* bytes) {
  if (!text || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0) return false;
  int shift = 0;
  switch (*end) {
    case 'K':
    case 'k':
      shift = 10;
      ++end;
      break;
    case 'M':
    case 'm':
      shift = 20;
      ++end;
      break;
    case 'G':
    case 'g':
      shift = 30;
      ++end;
      break;
    default:
      break;
  }
  if (shift && (*end == 'B' || *end == 'b')) ++end;
  if (*end != '\0' || value > (UINT64_MAX >> shift)) return false;
  *bytes = static_cast<std::uint64_t>(value) << shift;
  return true;
}

std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

enum class HelpFileState { kSame, kChanged, kGone, kUnknown };

// Whether the help file an index was made for is still there as it was.
HelpFileState StateOf(const IndexHeader& header) {
  if (header.helpFile.empty()) return HelpFileState::kUnknown;
  struct stat info {};
  if (::stat(header.helpFile.c_str(), &info) != 0)
    return errno == ENOENT || errno == ENOTDIR ? HelpFileState::kGone : HelpFileState::kUnknown;
  FileIdentity now{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                   static_cast<std::uint64_t>(info.st_size), Nanoseconds(info.st_mtim)};
  return SameIdentity(now, header.identity) ? HelpFileState::kSame : HelpFileState::kChanged;
}

bool ReadHeaderAt(int folder, const char* name, IndexHeader* header) {
  int file = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (file < 0) return false;
  std::string bytes(LargestHeaderBytes(), '\0');
  ssize_t got;
  while ((got = ::pread(file, bytes.data(), bytes.size(), 0)) < 0 && errno == EINTR) {
  }
  ::close(file);
  if (got <= 0) return false;
  bytes.resize(static_cast<std::size_t>(got));
  return ReadHeader(bytes, header);
}

// Takes out of the folder what it need not keep: temporary files of writers that were
// killed, anything but a regular file at an index's name, indexes of another format,
// those whose help file changed (of the `successors` only, when given; else of every
// help file, and those whose help file is gone too), and then the least recently used
// until the folder is within its bound. An index's last use is its last read (as far as
// the file system keeps access times) or its writing. The indexes just written (`fresh`,
// of the successors) are kept unread: they were made for their help files as they are.
void Tidy(const std::string& folder, const std::set<std::string>* successors,
          const std::set<std::string>* fresh = nullptr) {
  int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0) return;
  DIR* listing = ::fdopendir(descriptor);
  if (!listing) {
    ::close(descriptor);
    return;
  }
  struct Kept {
    std::string name;
    std::uint64_t bytes;
    std::int64_t lastUse;
  };
  std::vector<Kept> kept;
  std::uint64_t total = 0;
  std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    struct stat info {};
    if (::fstatat(descriptor, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (name[0] == '.' && name.find(".idx.") != std::string::npos) {
      if (S_ISREG(info.st_mode) && now - info.st_mtim.tv_sec > kStaleTemporarySeconds)
        ::unlinkat(descriptor, name.c_str(), 0);
      continue;
    }
    if (name[0] == '.' || name.size() < 5 || name.compare(name.size() - 4, 4, ".idx") != 0)
      continue;
    IndexHeader header;
    bool remove = !S_ISREG(info.st_mode);
    if (!remove && fresh && fresh->count(name)) {
      kept.push_back({name, static_cast<std::uint64_t>(info.st_size),
                      std::max(Nanoseconds(info.st_atim), Nanoseconds(info.st_mtim))});
      total += static_cast<std::uint64_t>(info.st_size);
      continue;
    }
    remove = remove || !ReadHeaderAt(descriptor, name.c_str(), &header);
    if (!remove && (!successors || successors->count(header.helpFile))) {
      HelpFileState state = StateOf(header);
      remove = state == HelpFileState::kChanged || (!successors && state == HelpFileState::kGone);
    }
    if (remove) {
      ::unlinkat(descriptor, name.c_str(), 0);
      continue;
    }
    kept.push_back({name, static_cast<std::uint64_t>(info.st_size),
                    std::max(Nanoseconds(info.st_atim), Nanoseconds(info.st_mtim))});
    total += static_cast<std::uint64_t>(info.st_size);
  }
  std::uint64_t bound = IndexFolderBound();
  std::sort(kept.begin(), kept.end(),
            [](const Kept& a, const Kept& b) { return a.lastUse < b.lastUse; });
  for (const Kept& index : kept) {
    if (total <= bound) break;
    if (::unlinkat(descriptor, index.name.c_str(), 0) == 0) total -= index.bytes;
  }
  ::closedir(listing);
}

// Once the writes are done, the indexes they replace are taken away, and the folder
// brought within its bound.
void TidyAfterWrites() {
  std::map<std::string, Written> written;
  {
    std::lock_guard<std::mutex> lock(writtenMutex);
    written.swap(writtenHelpFiles);
  }
  for (const auto& [folder, files] : written)
    if (FolderState(folder) == 0) Tidy(folder, &files.helpFiles, &files.indexes);
}

}  // namespace

std::uint64_t IndexFolderBound() {
  std::uint64_t bound = 0;
  if (ParseSize(std::getenv("TARNVIEW_INDEX_MAX"), &bound)) return bound;
  char text[64] = "";
  GetPrivateProfileString("WinTarnview", "IndexMax", "", text, sizeof text, "KVX.INI");
  if (ParseSize(text, &bound)) return bound;
  return kDefaultFolderBound;
}

FolderProblem IndexFolderProblem() {
  FolderProblem problem;
  FolderState(IndexFolder(), &problem);
  return problem;
}

int PruneIndexes() {
  std::string folder = IndexFolder();
  int state = FolderState(folder);
  if (state == ENOENT) return 0;
  if (state != 0) return state;
  Tidy(folder, nullptr);
  return 0;
}

namespace {
// Waits for the lanes to finish what they were given.
void DrainLanes() {
  for (std::size_t lane = 0; lane < IndexWorker::kLanes; ++lane) IndexWorker::Lane(lane).Drain();
}
}  // namespace

void WaitForIndexWrites() {
  DrainLanes();
  TidyAfterWrites();
}

namespace {

// What KeepIndexes found in the indexes it read, kept for the searches that follow in this
// process and in the processes it forks, so that a file's index is read, checked and
// narrowed once.
struct KeptIndex {
  FileIdentity identity;
  CodePage page = CodePage::k437;
  std::string text;  // the search text the candidates are for
  Narrowing narrowing = Narrowing::kCannot;
  Candidates candidates;
};
std::vector<KeptIndex>& KeptIndexes() {
  static std::vector<KeptIndex> kept;
  return kept;
}

const KeptIndex* KeptIndexOf(const FileIdentity& identity, CodePage page) {
  for (const KeptIndex& kept : KeptIndexes())
    if (SameIdentity(kept.identity, identity) && kept.page == page) return &kept;
  return nullptr;
}

void ForgetIndex(const FileIdentity& identity) {
  std::erase_if(KeptIndexes(),
                [&](const KeptIndex& kept) { return SameIdentity(kept.identity, identity); });
}

// The candidates of the file's index for the text; kDamaged when it has no index to use.
Narrowing NarrowByIndex(const std::string& folder, const FileIdentity& identity, CodePage page,
                        const char* text, Candidates* candidates) {
  OpenedIndex opened;
  if (!OpenIndex(IndexPath(folder, identity), identity, page, &opened)) return Narrowing::kDamaged;
  return opened.index.Narrow(text, candidates);
}

}  // namespace

struct IndexedSearch::File {
  bool identified = false;
  FileIdentity identity{};
  bool indexed = false;  // it has an index that can be used
  Narrowing narrowing = Narrowing::kCannot;
  Candidates candidates;
  bool lacksIndex = false;  // it has none to use, and one can be written
};

namespace {

// One file's index while its topics are gathered: the batch not yet handed to its lane.
struct Gathering {
  std::shared_ptr<Builder> builder;
  std::size_t lane = IndexWorker::NextLane();
  IndexWorker::Batch batch;
};

// Topics are handed to the worker in batches of about this many bytes.
constexpr std::size_t kBatchBytes = 256u << 10;

void HandOn(Gathering* gathering) {
  if (!gathering->batch.topics.empty())
    IndexWorker::Lane(gathering->lane).Add(gathering->builder, &gathering->batch);
}

void AddToBatch(Gathering* gathering, TopicKey key, const TopicBuffer& topic) {
  gathering->batch.topics.push_back({key, topic.size});
  gathering->batch.bytes.insert(gathering->batch.bytes.end(), topic.bytes,
                                topic.bytes + topic.size);
  if (gathering->batch.bytes.size() >= kBatchBytes) HandOn(gathering);
}

}  // namespace

FolderCheckedOnce::FolderCheckedOnce() {
  CheckedFolder& checked = Checked();
  if (checked.holders++ > 0) return;
  checked.folder = IndexFolder();
  checked.state = FolderState(checked.folder);
}

FolderCheckedOnce::~FolderCheckedOnce() { --Checked().holders; }

IndexedSearch::IndexedSearch(const char* text, bool useIndexes)
    : text_(text), useIndexes_(useIndexes) {}

IndexedSearch::~IndexedSearch() = default;

IndexedSearch::Database* IndexedSearch::DatabaseOf(ContextNumber cn) {
  WORD handle = DatabaseHandleOf(cn);
  auto found = databases_.find(handle);
  if (found != databases_.end()) return &found->second;
  DatabaseRecord record;
  if (!useIndexes_ || !RecordOf(cn, &record)) return nullptr;
  Database& database = databases_[handle];
  database.offset = record.baseOffset;
  database.compressed = record.kind & kKindCompressedBit;
  std::unique_ptr<File>& file = files_[record.fileSlot];
  if (!file) {
    file = std::make_unique<File>();
    file->identified = GetDatabaseFileIdentity(cn, &file->identity);
    CodePage page = GetDatabaseCodePage(cn);
    const KeptIndex* kept = file->identified ? KeptIndexOf(file->identity, page) : nullptr;
    bool useKept = kept && kept->text == text_;
    std::string folder = useKept ? std::string() : IndexFolder();
    if (useKept) {
      // Read and narrowed already, from a folder found safe then.
      file->narrowing = kept->narrowing;
      file->candidates = kept->candidates;
      file->indexed = true;
    } else if (file->identified && !folder.empty() && SearchedFolderState(folder) != EACCES) {
      // A folder that others could have steered is neither read nor written.
      file->narrowing = NarrowByIndex(folder, file->identity, page, text_, &file->candidates);
      file->indexed = file->narrowing != Narrowing::kDamaged;
      if (!file->indexed) {
        ForgetIndex(file->identity);
        file->narrowing = Narrowing::kCannot;
      }
      // Building an index that could not be written would be work for nothing, and so
      // would building one that another indexer is writing.
      file->lacksIndex = !file->indexed && FolderIsWritable(folder) &&
                         !IsFileLockHeld(LockPath(folder, file->identity));
    }
  }
  database.file = file.get();
  return &database;
}

TopicKey IndexedSearch::KeyOf(ContextNumber cn, const Database& database) {
  return KeyFor(cn, database.offset, database.compressed);
}

void IndexedSearch::Plan(ContextNumber database) { DatabaseOf(database); }

bool IndexedSearch::MustRead(ContextNumber topic) {
  Database* database = DatabaseOf(topic);
  if (!database || !database->file || database->file->narrowing != Narrowing::kNarrowed)
    return true;
  return database->file->candidates.MustRead(KeyOf(topic, *database));
}

bool IndexedSearch::Holds(ContextNumber topic) {
  Database* database = DatabaseOf(topic);
  return database && database->file && database->file->narrowing == Narrowing::kNarrowed &&
         database->file->candidates.VerdictOn(KeyOf(topic, *database)) == Verdict::kHolds;
}

int IndexedSearch::TopicsToRead(ContextNumber cn) {
  Database* database = DatabaseOf(cn);
  if (!database || !database->file || database->file->narrowing != Narrowing::kNarrowed) return -1;
  return static_cast<int>(database->file->candidates.CountIn(database->offset));
}

bool IndexedSearch::KnowsEveryTopic(WORD handle, const Database& database) {
  DatabaseRecord record;
  if (!database.compressed || !RecordOf(MakeContextNumber(handle, 0), &record)) return false;
  WORD count = std::min<WORD>(HeaderWord(record, kHeaderTopicCount), kTopicNumberForm);
  return database.file->candidates.KnowsTopics(database.offset, count);
}

bool IndexedSearch::NothingToRead(ContextNumber cn) {
  Database* start = DatabaseOf(cn);
  if (!start || !start->file || start->file->narrowing != Narrowing::kNarrowed ||
      start->file->candidates.Count() != 0)
    return false;
  for (const auto& [handle, database] : databases_)
    if (database.file == start->file && !KnowsEveryTopic(handle, database)) return false;
  return true;
}

bool IndexedSearch::PassesOver(ContextNumber cn) {
  Database* database = DatabaseOf(cn);
  return database && database->file && database->file->narrowing == Narrowing::kNarrowed &&
         database->file->candidates.CountIn(database->offset) == 0 &&
         KnowsEveryTopic(DatabaseHandleOf(cn), *database);
}

int IndexedSearch::TopicsHolding(ContextNumber cn) {
  Database* database = DatabaseOf(cn);
  if (!database || !database->file || database->file->narrowing != Narrowing::kNarrowed ||
      !database->file->candidates.Exact() || !KnowsEveryTopic(DatabaseHandleOf(cn), *database))
    return -1;
  return static_cast<int>(database->file->candidates.CountIn(database->offset));
}

std::vector<std::string> IndexedSearch::UnindexedFiles() const {
  std::vector<std::string> paths;
  for (const auto& [slot, file] : files_) {
    if (!file->lacksIndex) continue;
    for (const auto& [handle, database] : databases_)
      if (database.file == file.get()) {
        std::string path = GetDatabaseFilePath(MakeContextNumber(handle, 0));
        if (!path.empty()) paths.push_back(path);
        break;
      }
  }
  return paths;
}

std::vector<KeptState> KeepIndexes(const std::vector<FileIdentity>& files, const char* text,
                                   CodePage page) {
  std::vector<KeptState> states(files.size());
  std::string folder = IndexFolder();
  if (FolderState(folder) != 0) return states;
  std::vector<KeptIndex> read(files.size());
  std::vector<char> usable(files.size(), 0);
  std::atomic<std::size_t> next = 0;
  auto readSome = [&] {
    for (std::size_t i; (i = next++) < files.size();) {
      KeptIndex& kept = read[i];
      kept.narrowing = NarrowByIndex(folder, files[i], page, text, &kept.candidates);
      if (kept.narrowing == Narrowing::kDamaged) continue;
      kept.identity = files[i];
      kept.page = page;
      kept.text = text;
      usable[i] = 1;
    }
  };
  // Opening and narrowing is most of a search that an index answers, and each file's is
  // its own: a thread for every few files.
  constexpr std::size_t kFilesAThread = 12;
  std::size_t threads = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()),
                                              (files.size() + kFilesAThread - 1) / kFilesAThread);
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(readSome);
  readSome();
  for (std::thread& helper : helpers) helper.join();
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!usable[i]) continue;
    states[i] = {true, read[i].narrowing == Narrowing::kNarrowed, read[i].candidates};
    ForgetIndex(files[i]);
    KeptIndexes().push_back(std::move(read[i]));
  }
  return states;
}

namespace {

// How long an indexer asked to wait for another one's lock waits: about the most one
// file takes.
constexpr int kLockWaitMilliseconds = 30000;

// With `inLine` the topics are gathered and the index written by this thread as they are
// read, not by the lanes: for a process that is one of several indexing side by side, the
// processes keep the processors busy, and the hand-over would only cost. Only the
// index's fsync and rename go to a lane, to wait for the disk while the next file is read.
// The file's lock is taken here. With `waitForOthers` a lock that
// another indexer holds is waited for (else the file is passed over, EWOULDBLOCK); a file
// whose index was written meanwhile, by the one waited for or (with `unlessIndexed`) by
// any other, is not indexed again.
std::shared_ptr<const int> IndexOpenFile(ContextNumber first, bool makeFolder, bool inLine,
                                         bool unlessIndexed, bool waitForOthers) {
  auto result = std::make_shared<int>(EIO);
  FileIdentity identity{};
  DatabaseRecord head;
  if (!RecordOf(first, &head) || !GetDatabaseFileIdentity(first, &identity)) return result;
  std::string folder = IndexFolder();
  int error = makeFolder ? MakeFolder(folder) : 0;
  if (error == 0) error = FolderState(folder);
  if (error == 0 && ::access(folder.c_str(), W_OK | X_OK) != 0) error = errno;
  std::string lock = LockPath(folder, identity);
  auto held = std::make_shared<FileLock>();
  if (!error) {
    error = held->TryTake(lock);
    if (error == EWOULDBLOCK && waitForOthers) {
      error = held->Take(lock, kLockWaitMilliseconds);
      unlessIndexed = true;
    }
  }
  if (error) {
    *result = error;
    return result;
  }
  // Checked whole, unlike a search's: an index a search found damaged opens as well as
  // a sound one, and reading it costs less than indexing the file again.
  OpenedIndex written;
  if (unlessIndexed &&
      OpenIndex(IndexPath(folder, identity), identity, GetDatabaseCodePage(first), &written) &&
      written.index.Verify()) {
    *result = 0;
    return result;
  }
  Gathering file;
  file.builder = std::make_shared<Builder>(GetDatabaseCodePage(first));
  std::set<WORD> seen;
  DatabaseRecord record = head;
  for (;;) {
    WORD handle = DatabaseHandleOf(record.firstTopic);
    if (record.fileSlot != head.fileSlot || !seen.insert(handle).second) break;
    TopicWalk walk(record.firstTopic);
    auto add = [&](ContextNumber cn, bool compressed) {
      // A topic that cannot be read is left out, so that it is never passed over.
      TopicBuffer topic = walk.Decode(cn);
      if (!topic.bytes || topic.size <= kTopicText) return;
      if (inLine)
        file.builder->AddTopic(KeyFor(cn, record.baseOffset, compressed), &topic);
      else
        AddToBatch(&file, KeyFor(cn, record.baseOffset, compressed), topic);
    };
    if (record.kind & kKindCompressedBit) {
      unsigned count = std::min<unsigned>(HeaderWord(record, kHeaderTopicCount), kTopicNumberForm);
      for (unsigned t = 0; t < count; ++t)
        add(MakeContextNumber(handle, static_cast<WORD>(kTopicNumberForm | t)), true);
    } else {
      // ASCII topic positions only grow along the walk; a plain text file has one topic.
      for (ContextNumber cn = record.firstTopic; cn != 0;) {
        add(cn, false);
        ContextNumber next = (record.kind & kKindAsciiBit) ? NextTopic(cn) : 0;
        if (DatabaseHandleOf(next) != handle || LowWordOf(next) <= LowWordOf(cn)) break;
        cn = next;
      }
    }
    if (record.nextDatabase == 0 || !RecordOf(record.nextDatabase, &record)) break;
  }
  FileIdentity now{};
  HandOn(&file);
  if (!GetDatabaseFileIdentity(first, &now) || !SameIdentity(now, identity)) return result;
  if (inLine) {
    auto bytes = std::make_unique<atomic_file::AtomicFile>();
    std::string helpFile = GetDatabaseFilePath(first);
    *result = WriteIndexBytes(folder, identity, helpFile, file.builder.get(), bytes.get());
    if (*result != 0) return result;
    *result = -1;
    IndexWorker::Lane(file.lane).Commit(std::move(bytes), folder, helpFile, result,
                                        std::move(held));
    return result;
  }
  *result = -1;
  IndexWorker::Lane(file.lane).Write(file.builder, folder, identity, GetDatabaseFilePath(first),
                                     result, std::move(held));
  return result;
}

}  // namespace

std::shared_ptr<const int> StartIndex(ContextNumber first, bool makeFolder) {
  return IndexOpenFile(first, makeFolder, false, false, true);
}

bool HasIndex(ContextNumber file) {
  FileIdentity identity{};
  std::string folder = IndexFolder();
  OpenedIndex opened;
  return FolderState(folder) == 0 && GetDatabaseFileIdentity(file, &identity) &&
         OpenIndex(IndexPath(folder, identity), identity, GetDatabaseCodePage(file), &opened);
}

IndexCheck CheckIndex(ContextNumber file) {
  FileIdentity identity{};
  std::string folder = IndexFolder();
  if (FolderState(folder) != 0 || !GetDatabaseFileIdentity(file, &identity))
    return IndexCheck::kMissing;
  OpenedIndex opened;
  if (int error = opened.file.Open(IndexPath(folder, identity), LargestIndexFor(identity)))
    return error == ENOENT ? IndexCheck::kMissing : IndexCheck::kDamaged;
  // Whole, but made for the file as it was or for another page's letters: stale.
  IndexHeader header;
  CodePage page = GetDatabaseCodePage(file);
  if (ReadHeader(opened.file.Bytes(), &header) &&
      (!SameIdentity(header.identity, identity) ||
       header.codePage != static_cast<std::uint32_t>(page)) &&
      HasSoundChecksum(opened.file.Bytes()))
    return IndexCheck::kStale;
  return opened.index.Open(opened.file.Bytes(), identity, page) && opened.index.Verify()
             ? IndexCheck::kSound
             : IndexCheck::kDamaged;
}

namespace {

// Opens the help file anew (never a descriptor a caller reads through) and starts its
// index; EIO when it no longer opens.
std::shared_ptr<const int> StartIndexAt(const std::string& path, bool inLine, bool waitForOthers) {
  // Still a regular file: opening a FIFO put in its place would wait for a writer.
  int probe = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info {};
  bool regular = probe >= 0 && ::fstat(probe, &info) == 0 && S_ISREG(info.st_mode);
  if (probe >= 0) ::close(probe);
  ContextNumber first = regular ? OpenDatabase(path.c_str()) : 0;
  if (!first || IsOpenError(first)) return std::make_shared<const int>(EIO);
  std::shared_ptr<const int> result = IndexOpenFile(first, false, inLine, true, waitForOthers);
  CloseDatabase(first);
  return result;
}

// The order the files are taken in: the largest first, so that one large file taken last
// does not leave the other processes waiting.
std::vector<std::size_t> LargestFirst(const std::vector<std::string>& paths) {
  std::vector<std::pair<std::uint64_t, std::size_t>> sized;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    struct stat info {};
    sized.emplace_back(::stat(paths[i].c_str(), &info) == 0 ? info.st_size : 0, i);
  }
  std::stable_sort(sized.begin(), sized.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::size_t> order;
  for (const auto& [size, i] : sized) order.push_back(i);
  return order;
}

// One file's result as a worker sends it back.
struct TakenFile {
  std::uint64_t path;  // its place in `paths`
  std::int64_t result;
};
// What the processes of an indexing run found, and the help files whose indexes they wrote,
// for the one tidying of the folder at the end.
struct RunResults {
  std::vector<TakenFile> files;
  Written written;
};

// Takes files in turn until none is left and indexes each under its lock; once every
// index is written, gives what this process did.
void IndexTaken(const std::vector<std::string>& paths, const std::vector<std::size_t>& order,
                process::SharedCounter* count, bool inLine, bool waitForOthers,
                RunResults* results) {
  std::vector<std::pair<std::size_t, std::shared_ptr<const int>>> started;
  for (std::size_t k; (k = count->Next()) < order.size();)
    started.emplace_back(order[k], StartIndexAt(paths[order[k]], inLine, waitForOthers));
  DrainLanes();
  for (const auto& [i, result] : started) results->files.push_back({i, *result});
  std::lock_guard<std::mutex> lock(writtenMutex);
  for (auto& [folder, files] : writtenHelpFiles) {
    results->written.helpFiles.merge(files.helpFiles);
    results->written.indexes.merge(files.indexes);
  }
  writtenHelpFiles.clear();
}

// Sent down a worker's pipe: the count of files, the files, and the help files written
// and their indexes' names, each after a letter that tells which ('h' or 'i') and
// followed by a 0.
std::string Packed(const RunResults& results) {
  std::uint64_t count = results.files.size();
  std::string bytes(reinterpret_cast<const char*>(&count), sizeof count);
  bytes.append(reinterpret_cast<const char*>(results.files.data()),
               results.files.size() * sizeof(TakenFile));
  for (const std::string& helpFile : results.written.helpFiles)
    bytes.append("h" + helpFile).push_back('\0');
  for (const std::string& index : results.written.indexes)
    bytes.append("i" + index).push_back('\0');
  return bytes;
}
void Unpack(std::string_view bytes, RunResults* results) {
  std::uint64_t count = 0;
  if (bytes.size() < sizeof count) return;
  std::memcpy(&count, bytes.data(), sizeof count);
  bytes.remove_prefix(sizeof count);
  if (count > bytes.size() / sizeof(TakenFile)) return;
  for (std::uint64_t k = 0; k < count; ++k) {
    TakenFile taken;
    std::memcpy(&taken, bytes.data() + k * sizeof taken, sizeof taken);
    results->files.push_back(taken);
  }
  bytes.remove_prefix(count * sizeof(TakenFile));
  for (std::size_t end; (end = bytes.find('\0')) != std::string_view::npos;
       bytes.remove_prefix(end + 1)) {
    if (end == 0) continue;
    std::set<std::string>& names =
        bytes[0] == 'h' ? results->written.helpFiles : results->written.indexes;
    names.emplace(bytes.substr(1, end - 1));
  }
}

// Process `self` of `processes` indexes with the workers it forks, which fork others in
// turn, two each: the last starts a few forks after the first, not one fork for each
// process later. A worker that cannot be started leaves its files, and its workers', to
// the others.
void IndexInProcesses(const std::vector<std::string>& paths, const std::vector<std::size_t>& order,
                      process::SharedCounter* count, std::size_t self, std::size_t processes,
                      bool waitForOthers, const std::function<void()>& meanwhile,
                      RunResults* results) {
  std::vector<process::Worker> workers;
  for (std::size_t child = 2 * self + 1; child <= 2 * self + 2 && child < processes; ++child) {
    process::Worker worker = process::ForkWorker([&](int output) {
      for (const process::Worker& other : workers) ::close(other.output);
      RunResults own;
      IndexInProcesses(paths, order, count, child, processes, waitForOthers, {}, &own);
      std::string bytes = Packed(own);
      return process::WriteAll(output, bytes.data(), bytes.size()) == 0 ? 0 : 1;
    });
    if (worker.pid >= 0) workers.push_back(worker);
  }
  if (meanwhile) meanwhile();
  IndexTaken(paths, order, count, processes > 1, waitForOthers, results);
  for (process::Worker& worker : workers) {
    std::string sent;
    process::ReadAll(worker.output, &sent);
    ::close(worker.output);
    process::Wait(worker.pid);
    Unpack(sent, results);
  }
}

}  // namespace

std::vector<int> IndexFiles(const std::vector<std::string>& paths, unsigned jobs, bool makeFolder,
                            bool waitForOthers, const std::function<void()>& meanwhile) {
  std::string folder = IndexFolder();
  int error = makeFolder ? MakeFolder(folder) : 0;
  if (error == 0) error = FolderState(folder);
  if (error == 0 && ::access(folder.c_str(), W_OK | X_OK) != 0) error = errno;
  std::vector<int> results(paths.size(), error ? error : EIO);
  if (error || paths.empty()) {
    if (meanwhile) meanwhile();
    return results;
  }
  std::vector<std::size_t> order = LargestFirst(paths);
  // Where the processes that index side by side take their next file from, so that one
  // that started late or met slow files takes fewer, and all end together.
  process::SharedCounter count;
  std::size_t processes = std::min<std::size_t>(std::max(jobs, 1u), paths.size());
  if (!count.Shared()) processes = 1;
  RunResults run;
  IndexInProcesses(paths, order, &count, 0, processes, waitForOthers, meanwhile, &run);
  for (const TakenFile& taken : run.files)
    if (taken.path < results.size()) results[taken.path] = static_cast<int>(taken.result);
  // The folder is tidied once, by this process, for the indexes that every process wrote.
  {
    std::lock_guard<std::mutex> lock(writtenMutex);
    writtenHelpFiles[folder].helpFiles.merge(run.written.helpFiles);
    writtenHelpFiles[folder].indexes.merge(run.written.indexes);
  }
  TidyAfterWrites();
  atomic_file::SyncFolder(folder);
  return results;
}

int BuildIndex(ContextNumber first) {
  std::shared_ptr<const int> result = StartIndex(first);
  WaitForIndexWrites();
  if (*result == 0) atomic_file::SyncFolder(IndexFolder());
  return *result;
}

}  // namespace word_index
