// SPDX-License-Identifier: MIT
// Writing exports and output files among other users: the link rule for a file written
// with -o and for an export's folder and the files inside it, a failed export that leaves
// nothing (or says what it left), and page names that always make a site.
#include <gtest/gtest.h>
#include <platform/kernel/atomic_file.h>
#include <platform/kernel/kernel_testing.h>
#include <platform/kernel/link_policy.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "convert/site.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kOtherUser = 4242;
constexpr const char* kRefusal =
    "a symbolic link that another user made in a folder others can write is not followed";

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

struct Scratch {
  fs::path path = fs::temp_directory_path() / ("tarn-site-" + std::to_string(::getpid()));
  Scratch() {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Scratch() { fs::remove_all(path); }
};

convert::Site SmallSite() {
  convert::Site site;
  convert::Database database;
  database.name = "db";
  for (const char* name : {"a", "b", "c"}) {
    convert::Topic topic;
    topic.names = {name};
    topic.lines.push_back({std::string("text of ") + name, {}, {}});
    database.topics.push_back(topic);
  }
  site.databases.push_back(database);
  convert::AssignPages(&site);
  return site;
}

enum class Target { kFile, kNothing, kFolder };

// A link in a sticky folder or a private one, made by the user or (pretended) by another,
// naming a file, nothing or a folder; written as -o writes (one file) and as an export
// does (a folder of files).
TEST(LinkRule, OnlyTrustedLinksInSharedFoldersAreFollowed) {
  struct Case {
    const char* what;
    bool shared;
    bool othersLink;
    Target target;
    int fileError;  // what writing one file through the link gives
    int siteError;  // what exporting through the link gives
  };
  const Case cases[] = {
      {"own link to a file in a sticky folder", true, false, Target::kFile, 0, ENOTDIR},
      {"other's link to a file in a sticky folder", true, true, Target::kFile, EACCES, EACCES},
      {"other's dangling link in a sticky folder", true, true, Target::kNothing, EACCES, EACCES},
      {"own dangling link in a sticky folder", true, false, Target::kNothing, 0, 0},
      {"other's link to a folder in a sticky folder", true, true, Target::kFolder, EACCES, EACCES},
      {"own link to a folder in a sticky folder", true, false, Target::kFolder, EISDIR, 0},
      {"other's link to a file in a private folder", false, true, Target::kFile, 0, ENOTDIR},
  };
  convert::Site site = SmallSite();
  for (const Case& c : cases) {
    for (bool exporting : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (exporting ? ", export" : ", -o"));
      Scratch scratch;
      fs::path folder = scratch.path / "folder", victim = scratch.path / "victim";
      fs::create_directories(folder);
      fs::permissions(folder,
                      c.shared ? fs::perms::all | fs::perms::sticky_bit : fs::perms::owner_all);
      if (c.target == Target::kFile) Put(victim, "precious");
      if (c.target == Target::kFolder) fs::create_directories(victim);
      fs::path link = folder / "out";
      fs::create_symlink(victim, link);
      platform_testing::PretendLinkOwner(
          link.string(), c.othersLink ? kOtherUser : platform_testing::kRealLinkOwner);
      int error = exporting ? convert::WriteSite(link.string(), convert::TextFiles, site).error
                            : atomic_file::WriteFileAtomically(link.string(), "new");
      std::string reason = link_policy::ErrorText(link.string(), error);
      // A "/" after the name, which makes the system follow the link, changes nothing.
      if (exporting && c.siteError == EACCES) {
        EXPECT_EQ(convert::WriteSite(link.string() + "/", convert::TextFiles, site).error, EACCES);
      }
      platform_testing::PretendLinkOwner(link.string(), platform_testing::kRealLinkOwner);
      int expected = exporting ? c.siteError : c.fileError;
      EXPECT_EQ(error, expected) << std::strerror(error);
      EXPECT_TRUE(fs::is_symlink(link));
      if (expected == EACCES) {
        EXPECT_EQ(reason, kRefusal);
        if (c.target == Target::kFile) {
          EXPECT_EQ(Read(victim), "precious");
        } else if (c.target == Target::kNothing) {
          EXPECT_FALSE(fs::exists(victim));
        } else {
          EXPECT_TRUE(fs::is_empty(victim));
        }
      } else if (expected == 0) {
        EXPECT_EQ(exporting ? Read(victim / "db" / "b.txt") : Read(victim),
                  exporting ? "text of b\n" : "new");
      }
    }
  }
}

// The refusal names the link rule, not a bare "Permission denied".
TEST(LinkRule, ARefusalSaysWhy) {
  Scratch scratch;
  fs::permissions(scratch.path, fs::perms::all | fs::perms::sticky_bit);
  fs::path link = scratch.path / "out";
  fs::create_symlink("/nonexistent/target", link);
  platform_testing::PretendLinkOwner(link.string(), kOtherUser);
  EXPECT_EQ(link_policy::ErrorText(link.string(), EACCES), kRefusal);
  platform_testing::PretendLinkOwner(link.string(), platform_testing::kRealLinkOwner);
  EXPECT_EQ(link_policy::ErrorText(link.string(), EACCES), std::strerror(EACCES));
}

// Links that another user planted inside a world-writable export folder, in place of a
// database folder or of a page, are not written through.
TEST(LinkRule, LinksPlantedInsideASharedExportFolderAreRefused) {
  convert::Site site = SmallSite();
  for (bool plantFolder : {true, false}) {
    SCOPED_TRACE(plantFolder ? "database folder" : "page");
    Scratch scratch;
    fs::path site_folder = scratch.path / "site", victim = scratch.path / "victim";
    fs::create_directories(site_folder);
    fs::permissions(site_folder, fs::perms::all | fs::perms::sticky_bit);
    fs::create_directories(victim);
    Put(victim / "a.txt", "precious");
    fs::path planted = plantFolder ? site_folder / "db" : site_folder / "db" / "a.txt";
    if (!plantFolder) fs::create_directories(site_folder / "db");
    if (!plantFolder) fs::permissions(site_folder / "db", fs::perms::all | fs::perms::sticky_bit);
    fs::create_symlink(plantFolder ? victim : victim / "a.txt", planted);
    platform_testing::PretendLinkOwner(planted.string(), kOtherUser);
    convert::WriteResult result =
        convert::WriteSite(site_folder.string(), convert::TextFiles, site);
    platform_testing::PretendLinkOwner(planted.string(), platform_testing::kRealLinkOwner);
    EXPECT_EQ(result.error, EACCES);
    EXPECT_EQ(result.failedPath, planted.string());
    EXPECT_EQ(Read(victim / "a.txt"), "precious");
  }
}

// A failure in a new folder leaves nothing, not even the private folder it was written in;
// in a folder that existed, the files it added go again and the ones it replaced are counted.
TEST(SiteWriter, AFailedExportLeavesNothingItAdded) {
  convert::Site site = SmallSite();
  {
    Scratch scratch;
    fs::path folder = scratch.path / "new";
    platform_testing::FailNthAtomicWrite(2, ENOSPC);
    convert::WriteResult result = convert::WriteSite(folder.string(), convert::TextFiles, site);
    platform_testing::FailNthAtomicWrite(0, 0);
    EXPECT_EQ(result.error, ENOSPC);
    EXPECT_EQ(result.failedPath, (folder / "db" / "b.txt").string());
    EXPECT_TRUE(fs::is_empty(scratch.path));
  }
  {
    Scratch scratch;
    fs::path folder = scratch.path / "old";
    fs::create_directories(folder / "db");
    Put(folder / "db" / "a.txt", "old a");
    Put(folder / "notes", "the user's");
    platform_testing::FailNthAtomicWrite(2, ENOSPC);
    convert::WriteResult result = convert::WriteSite(folder.string(), convert::TextFiles, site);
    platform_testing::FailNthAtomicWrite(0, 0);
    EXPECT_EQ(result.error, ENOSPC);
    EXPECT_EQ(result.left, 1);
    EXPECT_EQ(Read(folder / "db" / "a.txt"), "text of a\n");
    EXPECT_FALSE(fs::exists(folder / "db" / "b.txt"));
    EXPECT_EQ(Read(folder / "notes"), "the user's");
    int entries = int(std::distance(fs::directory_iterator(folder / "db"), {}));
    EXPECT_EQ(entries, 1);
  }
  {
    Scratch scratch;
    fs::path folder = scratch.path / "whole";
    convert::WriteResult result = convert::WriteSite(folder.string(), convert::HtmlFiles, site);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.files, 7);
    EXPECT_EQ(int(std::distance(fs::directory_iterator(scratch.path), {})), 1);
    struct stat info {};
    ::stat(folder.c_str(), &info);
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0777u & ~mask);
  }
}

// Names that would clash with the site's own files, or be too long for a file, still
// give every database a folder and every topic a page of its own.
TEST(SiteWriter, PageNamesAreShortUniqueAndNeverTheSitesOwnFiles) {
  convert::Site site;
  std::string longName(300, 'x');
  for (const char* name :
       {"style.css", "index.html", "search.js", "Search-Index.js", "index.md", "index"}) {
    convert::Database database;
    database.name = name;
    database.topics.resize(1);
    site.databases.push_back(database);
  }
  convert::Database many;
  many.name = longName;
  for (std::string name : {longName, longName + "y", longName + "z", std::string("index"),
                           std::string("..."), std::string()}) {
    convert::Topic topic;
    if (!name.empty()) topic.names = {name};
    many.topics.push_back(topic);
  }
  site.databases.push_back(many);
  convert::AssignPages(&site);
  std::set<std::string> folders;
  for (const convert::Database& database : site.databases) {
    SCOPED_TRACE(database.name.substr(0, 20));
    EXPECT_TRUE(folders.insert(database.folder).second);
    for (const char* own :
         {"index", "index.html", "index.md", "style.css", "search.js", "search-index.js"})
      EXPECT_NE(database.folder, own);
    EXPECT_LE(database.folder.size(), 64u);
    std::set<std::string> pages;
    for (const convert::Topic& topic : database.topics) {
      EXPECT_TRUE(pages.insert(topic.page).second) << topic.page;
      EXPECT_LE(topic.page.size(), 64u + 3);
      EXPECT_NE(topic.page, "index");
      EXPECT_NE(topic.page.back(), '.');
    }
  }
  Scratch scratch;
  EXPECT_EQ(convert::WriteSite((scratch.path / "site").string(), convert::HtmlFiles, site).error,
            0);
  EXPECT_EQ(convert::WriteSite((scratch.path / "md").string(), convert::MarkdownFiles, site).error,
            0);
}

}  // namespace
