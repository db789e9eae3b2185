// SPDX-License-Identifier: MIT
// Profiles, find-first and find-next, paths and wsprintf.
#include <gtest/gtest.h>
#include <platform/kernel/ascii.h>
#include <platform/kernel/dos.h>
#include <platform/kernel/profile.h>
#include <platform/kernel/process.h>
#include <platform/kernel/profile_testing.h>
#include <platform/user/user.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Checks the profile functions, the DOS-style file search and path helpers, and string formatting
// and comparison against real files and literal results. Tests that need the disk make one of
// these scratch directories and, for profiles, point the profile directory or the WIN.INI path
// into it. The constructor only clears its path, so a test creates the directory itself or leaves
// that to the first profile write. The path settings outlive a test, so each profile test sets
// them back to empty at its end, before the destructor deletes the tree.
struct TempDirectory {
  fs::path path;
  TempDirectory() {
    // The process id keeps parallel test runs apart, and the object's address keeps apart two
    // directories alive in one process.
    path = fs::temp_directory_path() / ("tarn-platform-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    // Clears what a killed run with the same id and address may have left behind.
    fs::remove_all(path);
  }
  ~TempDirectory() { fs::remove_all(path); }
};

// Binary mode keeps line ends as they are, so tests can compare exact bytes. A file that cannot be
// opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Profile, WrittenReadBackAndReplacedWhole) {
  TempDirectory dir;
  // The config folder does not exist yet: the first read must fall back to its default and the
  // first write must create the folder.
  platform_testing::SetProfileDirectory((dir.path / "config").string());
  char buffer[64];
  EXPECT_EQ(GetPrivateProfileString("WinTarnview", "PasteFile", "dflt", buffer, 64, "KVX.INI"), 4);
  EXPECT_STREQ(buffer, "dflt");
  EXPECT_TRUE(
      WritePrivateProfileString("WinTarnview", "PasteFile", "C:\\tmp\\paste.kvx", "KVX.INI"));
  EXPECT_TRUE(WritePrivateProfileString("WinTarnview", "PasteMode", "106", "KVX.INI"));
  EXPECT_TRUE(WritePrivateProfileString("Other", "Key", "1", "KVX.INI"));
  // Section and key match without regard to case. The value is replaced in place, the key takes
  // the new spelling and the section heading keeps its old one.
  EXPECT_TRUE(WritePrivateProfileString("wintarnview", "pastemode", "-12x", "KVX.INI"));
  EXPECT_EQ(ReadFile(dir.path / "config" / "KVX.INI"),
            "[WinTarnview]\nPasteFile=C:\\tmp\\paste.kvx\npastemode=-12x\n[Other]\nKey=1\n");
  EXPECT_FALSE(fs::exists(dir.path / "config" / "KVX.INI.new"));
  // Parsing stops at the 'x' of "-12x". The cast brings back the sign, as the function returns an
  // unsigned number.
  EXPECT_EQ(int(GetPrivateProfileInt("WINTARNVIEW", "PASTEMODE", 105, "KVX.INI")), -12);
  // The default stands in only for a missing key; a value that does not start with a number gives
  // 0, not 7.
  EXPECT_EQ(GetPrivateProfileInt("WinTarnview", "PasteFile", 7, "KVX.INI"), 0u);
  EXPECT_EQ(GetPrivateProfileInt("WinTarnview", "Missing", 103, "KVX.INI"), 103u);
  // Cut at the buffer, the count not counting the NUL.
  EXPECT_EQ(GetPrivateProfileString("WinTarnview", "PasteFile", "", buffer, 5, "KVX.INI"), 4);
  EXPECT_STREQ(buffer, "C:\\t");
  // Key names, each with its NUL, and one more.
  int n = GetPrivateProfileString("WinTarnview", nullptr, "", buffer, 64, "KVX.INI");
  // Two names of 9 characters with their NULs make n 20, and the closing NUL, which n leaves out,
  // is the 21st byte.
  EXPECT_EQ(std::string(buffer, std::size_t(n) + 1), std::string("PasteFile\0pastemode\0", 21));
  // A null key removes the whole section, heading included.
  EXPECT_TRUE(WritePrivateProfileString("WinTarnview", nullptr, nullptr, "KVX.INI"));
  EXPECT_EQ(ReadFile(dir.path / "config" / "KVX.INI"), "[Other]\nKey=1\n");
  platform_testing::SetProfileDirectory("");
}

// Where the settings are kept, from the environment: a relative XDG_CONFIG_HOME or HOME
// never makes the current folder, which may be anyone's, the settings folder.
TEST(Profile, TheSettingsFolderIsNeverTheCurrentFolder) {
  TempDirectory dir;
  fs::create_directories(dir.path / "cwd" / ".config" / "tarnview");
  std::ofstream(dir.path / "cwd" / ".config" / "tarnview" / "KVX.INI")
      << "[WinTarnview]\nPasteMode=7\n";
  std::string cwd = fs::current_path().string();
  ASSERT_EQ(chdir((dir.path / "cwd").c_str()), 0);
  auto keep = [](const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  auto put = [](const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  };
  const auto home = keep("HOME"), xdg = keep("XDG_CONFIG_HOME");
  const std::string absolute = (dir.path / "home").string();
  const struct {
    std::optional<std::string> home, xdg;
    std::string folder;  // "" for none
  } cases[] = {
      {absolute, std::nullopt, absolute + "/.config/tarnview"},
      {absolute, ".config", absolute + "/.config/tarnview"},
      {std::nullopt, absolute + "/x", absolute + "/x/tarnview"},
      {std::nullopt, std::nullopt, ""},
      {"", "", ""},
      {".", ".config", ""},
  };
  for (const auto& c : cases) {
    put("HOME", c.home);
    put("XDG_CONFIG_HOME", c.xdg);
    std::string expected = c.folder.empty() ? "" : c.folder + "/KVX.INI";
    EXPECT_EQ(platform_testing::ProfilePath("KVX.INI"), expected) << c.folder;
    if (!c.folder.empty()) continue;
    EXPECT_EQ(GetPrivateProfileInt("WinTarnview", "PasteMode", 3, "KVX.INI"), 3u);
    EXPECT_FALSE(WritePrivateProfileString("WinTarnview", "PasteMode", "9", "KVX.INI"));
    EXPECT_NE(ProfileErrorText("KVX.INI", LastProfileWriteError()).find("HOME"), std::string::npos);
  }
  put("HOME", home);
  put("XDG_CONFIG_HOME", xdg);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  EXPECT_EQ(ReadFile(dir.path / "cwd" / ".config" / "tarnview" / "KVX.INI"),
            "[WinTarnview]\nPasteMode=7\n");
}

// Two programs writing one profile at once: every write succeeds and neither loses the
// other's keys.
TEST(Profile, TwoWritersKeepEachOthersChanges) {
  TempDirectory dir;
  platform_testing::SetProfileDirectory(dir.path.string());
  constexpr int kWrites = 300;
  auto writeAll = [](const char* section) {
    int failed = 0;
    for (int i = 0; i < kWrites; ++i) {
      std::string key = "Key" + std::to_string(i);
      if (!WritePrivateProfileString(section, key.c_str(), std::to_string(i).c_str(), "KVX.INI"))
        ++failed;
    }
    return failed;
  };
  process::Worker child = process::ForkWorker([&](int) { return writeAll("Child") == 0 ? 0 : 1; });
  ASSERT_GT(child.pid, 0);
  close(child.output);
  EXPECT_EQ(writeAll("Parent"), 0);
  EXPECT_EQ(process::Wait(child.pid), 0) << "the child's writes failed";
  for (const char* section : {"Parent", "Child"})
    for (int i = 0; i < kWrites; ++i) {
      std::string key = "Key" + std::to_string(i);
      EXPECT_EQ(int(GetPrivateProfileInt(section, key.c_str(), -1, "KVX.INI")), i)
          << section << key;
    }
  std::string text = ReadFile(dir.path / "KVX.INI");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 * kWrites + 2);
  platform_testing::SetProfileDirectory("");
}

// A profile that is there but cannot be read is never replaced by one holding only the
// new key: the write fails and says why.
TEST(Profile, AnUnreadableProfileIsNeverReplaced) {
  TempDirectory dir;
  // A directory under a profile's name gives a read failure that even root meets.
  fs::create_directories(dir.path / "folder.INI");
  platform_testing::SetProfileDirectory(dir.path.string());
  const std::string kept = "[Other]\nKey=1\n";
  std::ofstream(dir.path / "KVX.INI") << kept;
  // Write permission alone remains: replacing the file would be possible, reading it is not.
  fs::permissions(dir.path / "KVX.INI", fs::perms::owner_write);
  bool privileged = ::geteuid() == 0;  // root reads it all the same
  const struct {
    const char* file;
    int error;
  } cases[] = {{"KVX.INI", privileged ? 0 : EACCES}, {"folder.INI", EISDIR}};
  for (const auto& c : cases) {
    if (c.error == 0) continue;
    EXPECT_FALSE(WritePrivateProfileString("WinTarnview", "PasteMode", "106", c.file)) << c.file;
    EXPECT_EQ(LastProfileWriteError(), c.error) << c.file;
  }
  // Read permission has to come back before the contents can be compared.
  fs::permissions(dir.path / "KVX.INI", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadFile(dir.path / "KVX.INI"), kept);
  EXPECT_TRUE(fs::is_directory(dir.path / "folder.INI"));
  EXPECT_TRUE(WritePrivateProfileString("WinTarnview", "PasteMode", "106", "KVX.INI"));
  // A successful write clears the error left by the failed one.
  EXPECT_EQ(LastProfileWriteError(), 0);
  platform_testing::SetProfileDirectory("");
}

TEST(Profile, WinIniFromItsOwnFile) {
  TempDirectory dir;
  fs::create_directories(dir.path);
  // The CR line ends and the spaces around '=' must not show up in the values read below.
  std::ofstream(dir.path / "win.ini") << "[windows]\r\ndevice = Printer,DRV,LPT1:\r\n"
                                         "[devices]\r\nPrinter=DRV,LPT1:\r\nOther=X,COM1:\r\n";
  platform_testing::SetWinIniPath((dir.path / "win.ini").string());
  char buffer[64];
  EXPECT_EQ(GetProfileString("Windows", "Device", "", buffer, 64), 17);
  EXPECT_STREQ(buffer, "Printer,DRV,LPT1:");
  int n = GetProfileString("devices", nullptr, "", buffer, 64);
  // 8 bytes for Printer and 6 for Other, each with its NUL, make 14; the closing NUL is not
  // counted.
  EXPECT_EQ(std::string(buffer, std::size_t(n)), std::string("Printer\0Other\0", 14));
  platform_testing::SetWinIniPath("");
}

TEST(Dos, FindFirstListsOrdinaryFilesSortedWithoutCase) {
  TempDirectory dir;
  // A directory whose name fits the pattern, to show that _A_NORMAL leaves it out.
  fs::create_directories(dir.path / "Sub.hlp");
  for (const char* name :
       {"b.HLP", "A.hlp", "c.txt", ".hidden.hlp", "a-very-long-name-of-a-help-database.hlp"})
    std::ofstream(dir.path / name) << "x";
  std::vector<std::string> names;
  find_t found;
  std::string pattern = (dir.path / "*.hlp").string();
  // Zero means a match was found; the search goes on through the same find_t.
  for (unsigned r = _dos_findfirst(pattern.c_str(), _A_NORMAL, &found); r == 0;
       r = _dos_findnext(&found))
    names.push_back(found.name);
  // '-' sorts before '.', whatever the case of the letters before them.
  EXPECT_EQ(names, (std::vector<std::string>{"a-very-long-name-of-a-help-database.hlp", "A.hlp",
                                             "b.HLP"}));
  names.clear();
  pattern = (dir.path / "?.*").string();
  for (unsigned r = _dos_findfirst(pattern.c_str(), _A_SUBDIR, &found); r == 0;
       r = _dos_findnext(&found))
    names.push_back(found.name);
  // ".." fits "?.*" with '?' taking the first dot and '*' nothing. "Sub.hlp" has three characters
  // before its dot and does not fit.
  EXPECT_EQ(names, (std::vector<std::string>{"..", "A.hlp", "b.HLP", "c.txt"}));
  EXPECT_NE(_dos_findfirst((dir.path / "*.none").string().c_str(), 0, &found), 0u);
}

TEST(Dos, SplitAndJoinPaths) {
  char drive[_MAX_DRIVE], dir[_MAX_DIR], name[_MAX_FNAME], ext[_MAX_EXT];
  // Either slash ends the directory, which keeps its last separator, and the extension keeps its
  // dot.
  _splitpath("C:\\help\\sub/file.hlp", drive, dir, name, ext);
  EXPECT_STREQ(drive, "C:");
  EXPECT_STREQ(dir, "\\help\\sub/");
  EXPECT_STREQ(name, "file");
  EXPECT_STREQ(ext, ".hlp");
  // Null skips a part that is not wanted. A leading dot belongs to the name and starts no
  // extension.
  _splitpath(".profile", nullptr, nullptr, name, ext);
  EXPECT_STREQ(name, ".profile");
  EXPECT_STREQ(ext, "");
  char path[_MAX_PATH];
  // The colon, the backslash after the directory and the dot are put in when the parts lack them.
  _makepath(path, "C", "\\help", "file", "hlp");
  EXPECT_STREQ(path, "C:\\help\\file.hlp");
  // Drives count from 1 for A:, so 3 is C:.
  EXPECT_EQ(_getdrive(), 3u);
}

TEST(Strings, WsprintfConversionsAndItsBound) {
  struct Case {
    std::string expected;
    int written;
  };
  char buffer[64];
  EXPECT_EQ(wsprintf(buffer, "Cannot open %s: 0x%04lx, %s", "a.hlp", 1L, "text"), 31);
  EXPECT_STREQ(buffer, "Cannot open a.hlp: 0x0001, text");
  // The sign counts towards the width: %05d turns -12 into "-0012", five characters in all.
  wsprintf(buffer, "[%d|%5d|%-4u|%x|%X|%05d|%c|%%]", -42, 7, 3u, 0xbeefu, 0xbeefu, -12, 'z');
  EXPECT_STREQ(buffer, "[-42|    7|3   |beef|BEEF|-0012|z|%]");
  char small[8];
  // Eight bytes hold seven characters and the NUL, and the result counts what was written, not the
  // 23 characters of the whole text.
  EXPECT_EQ(wsprintf(small, "%s", "Context Topic not Found"), 7);
  EXPECT_STREQ(small, "Context");
  EXPECT_EQ(lstrcmp("a", "b"), -1);
  EXPECT_EQ(lstrcmpi("ABC", "abc"), 0);
  EXPECT_EQ(lstrlen("four"), 4);
}

// Only A-Z and a-z fold: the OEM letters above 0x7F stay as they are,
// and texts order as their lower-case forms do ('_' before 'a').
TEST(Strings, CaseFoldsOnlyAsciiLetters) {
  // '_' (0x5F) lies between the upper-case and lower-case letters, so "_x" before "ax" shows which
  // case is compared. 0x8E and 0x84 are one letter in two cases in CP437, yet they stay different.
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"Topic", "tOPIC", 0}, {"_x", "ax", -1},    {"Zeta", "alpha", 1},
      {"ab", "ABC", -1},     {"\x8E", "\x84", 1}, {"\xC4", "\xE4", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lstrcmpi(c.a, c.b), c.order) << c.a << " " << c.b;
    EXPECT_EQ(ascii::Equal(c.a, c.b), c.order == 0) << c.a << " " << c.b;
  }
  // The first five characters, "FILE:", are equal but for case; the sixth compares 'o' with 't'.
  EXPECT_EQ(ascii::CompareN("FILE:one", "file:two", 5), 0);
  EXPECT_LT(ascii::CompareN("FILE:one", "file:two", 6), 0);
  // A writable array, because the conversions work in place.
  char text[] = "Mixed \xE4 case_9";
  EXPECT_STREQ(AnsiUpper(text), "MIXED \xE4 CASE_9");
  EXPECT_STREQ(AnsiLower(text), "mixed \xE4 case_9");
}

}  // namespace

// A variable set to nothing gives "" and an unset one gives null, so callers can tell the two
// apart.
TEST(Dos, EnvironmentValuesAsTheyAreSet) {
  setenv("TARN_TEST_EMPTY_VARIABLE", "", 1);
  EXPECT_STREQ(GetEnvironmentValue("TARN_TEST_EMPTY_VARIABLE"), "");  // set but empty stays empty
  unsetenv("TARN_TEST_EMPTY_VARIABLE");
  EXPECT_EQ(GetEnvironmentValue("TARN_SURELY_UNSET_VARIABLE"), nullptr);
}
