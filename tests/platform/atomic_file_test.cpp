// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <platform/kernel/atomic_file.h>
#include <platform/kernel/kernel_testing.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using atomic_file::SpecialTarget;
using atomic_file::WriteFileAtomically;

struct Folder {
  fs::path path = fs::temp_directory_path() / ("tarn-atomic-" + std::to_string(::getpid()));
  Folder() {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(path);
  }
};

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

int EntriesIn(const fs::path& folder) {
  return int(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(AtomicFile, ReplacesRegularFilesAndLinkTargetsKeepingPermissions) {
  Folder folder;
  fs::path absent = folder.path / "absent.txt";
  ASSERT_EQ(WriteFileAtomically(absent.string(), "new"), 0);
  EXPECT_EQ(Read(absent), "new");

  fs::path kept = folder.path / "kept.txt";
  Put(kept, "old");
  ::chmod(kept.c_str(), 0640);
  ASSERT_EQ(WriteFileAtomically(kept.string(), "replaced"), 0);
  EXPECT_EQ(Read(kept), "replaced");
  struct stat info {};
  ::stat(kept.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  // The link stays a link; the file it names gets the new bytes.
  fs::path link = folder.path / "link.txt";
  fs::create_symlink("kept.txt", link);
  ASSERT_EQ(WriteFileAtomically(link.string(), "through the link"), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(kept), "through the link");
  EXPECT_EQ(EntriesIn(folder.path), 3) << "no temporary file is left behind";
}

TEST(AtomicFile, SpecialTargetsAndFailuresLeaveTheOldFile) {
  Folder folder;
  fs::path fifo = folder.path / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(WriteFileAtomically(fifo.string(), "x"), EINVAL);
  EXPECT_EQ(WriteFileAtomically(folder.path.string(), "x"), EISDIR);
  EXPECT_EQ(WriteFileAtomically("/dev/null", "x", SpecialTarget::kWriteThrough), 0);
  // A FIFO that nobody reads fails at once rather than waiting for a reader.
  EXPECT_EQ(WriteFileAtomically(fifo.string(), "x", SpecialTarget::kWriteThrough), ENXIO);
  // A descriptor that leads to a regular file is written through, not replaced.
  fs::path opened = folder.path / "opened.txt";
  Put(opened, "kept ");
  int descriptor = ::open(opened.c_str(), O_WRONLY | O_APPEND);
  std::string name = "/dev/fd/" + std::to_string(descriptor);
  EXPECT_EQ(WriteFileAtomically(name, "appended", SpecialTarget::kWriteThrough), 0);
  ::close(descriptor);
  EXPECT_EQ(Read(opened), "kept appended");
  fs::remove(opened);

  fs::path old = folder.path / "old.txt";
  Put(old, "old bytes");
  platform_testing::FailNthAtomicWrite(1, ENOSPC);
  EXPECT_EQ(WriteFileAtomically(old.string(), "new bytes"), ENOSPC);
  platform_testing::FailNthAtomicWrite(0, 0);
  EXPECT_EQ(Read(old), "old bytes");

  if (::geteuid() != 0) {  // root writes into read-only folders
    fs::permissions(folder.path, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(WriteFileAtomically(old.string(), "new bytes"), EACCES);
    fs::permissions(folder.path, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(Read(old), "old bytes");
    // Nor is a file replaced that its user may not write, though the folder would allow it.
    fs::permissions(old, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(WriteFileAtomically(old.string(), "new bytes"), EACCES);
    fs::permissions(old, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(Read(old), "old bytes");
  }
  EXPECT_EQ(EntriesIn(folder.path), 2);
}

}  // namespace

namespace {

// CommitNew never puts a file over one that exists, not even a link to nowhere: EEXIST, and
// the written file waits for another name; given up, it leaves nothing.
TEST(AtomicFile, CommitNewTakesOnlyAFreeName) {
  Folder folder;
  Put(folder.path / "taken", "mine");
  fs::create_symlink(folder.path / "nowhere", folder.path / "dangling");
  atomic_file::AtomicFile file;
  ASSERT_EQ(file.Open((folder.path / "free").string()), 0);
  ASSERT_EQ(file.Write("new"), 0);
  EXPECT_EQ(file.CommitNew((folder.path / "taken").string()), EEXIST);
  EXPECT_EQ(file.CommitNew((folder.path / "dangling").string()), EEXIST);
  EXPECT_EQ(file.CommitNew((folder.path / "free").string()), 0);
  EXPECT_EQ(file.TargetPath(), (folder.path / "free").string());
  EXPECT_EQ(Read(folder.path / "taken"), "mine");
  EXPECT_EQ(Read(folder.path / "free"), "new");
  EXPECT_FALSE(fs::exists(folder.path / "nowhere"));
  EXPECT_EQ(EntriesIn(folder.path), 3);
  {
    atomic_file::AtomicFile dropped;
    ASSERT_EQ(dropped.Open((folder.path / "other").string()), 0);
    ASSERT_EQ(dropped.Write("x"), 0);
    EXPECT_EQ(dropped.CommitNew((folder.path / "taken").string()), EEXIST);
  }
  EXPECT_EQ(EntriesIn(folder.path), 3);  // no temporary file left behind
}

}  // namespace
