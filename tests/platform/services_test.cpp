// Profiles, find-first and find-next, paths and wsprintf.
#include <gtest/gtest.h>
#include <platform/dos.h>
#include <platform/profile.h>
#include <platform/profile_testing.h>
#include <platform/user.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct TempDirectory {
  fs::path path;
  TempDirectory() {
    path = fs::temp_directory_path() / ("tarn-platform-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::remove_all(path);
  }
  ~TempDirectory() { fs::remove_all(path); }
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Profile, WrittenReadBackAndReplacedWhole) {
  TempDirectory dir;
  platform_testing::SetProfileDirectory((dir.path / "config").string());
  char buffer[64];
  EXPECT_EQ(GetPrivateProfileString("WinTarnview", "PasteFile", "dflt", buffer, 64, "KVX.INI"), 4);
  EXPECT_STREQ(buffer, "dflt");
  EXPECT_TRUE(WritePrivateProfileString("WinTarnview", "PasteFile", "C:\\tmp\\paste.kvx", "KVX.INI"));
  EXPECT_TRUE(WritePrivateProfileString("WinTarnview", "PasteMode", "106", "KVX.INI"));
  EXPECT_TRUE(WritePrivateProfileString("Other", "Key", "1", "KVX.INI"));
  EXPECT_TRUE(WritePrivateProfileString("wintarnview", "pastemode", "-12x", "KVX.INI"));
  EXPECT_EQ(ReadFile(dir.path / "config" / "KVX.INI"),
            "[WinTarnview]\nPasteFile=C:\\tmp\\paste.kvx\npastemode=-12x\n[Other]\nKey=1\n");
  EXPECT_FALSE(fs::exists(dir.path / "config" / "KVX.INI.new"));
  EXPECT_EQ(int(GetPrivateProfileInt("WINTARNVIEW", "PASTEMODE", 105, "KVX.INI")), -12);
  EXPECT_EQ(GetPrivateProfileInt("WinTarnview", "PasteFile", 7, "KVX.INI"), 0u);
  EXPECT_EQ(GetPrivateProfileInt("WinTarnview", "Missing", 103, "KVX.INI"), 103u);
  // Cut at the buffer, the count not counting the NUL.
  EXPECT_EQ(GetPrivateProfileString("WinTarnview", "PasteFile", "", buffer, 5, "KVX.INI"), 4);
  EXPECT_STREQ(buffer, "C:\\t");
  // Key names, each with its NUL, and one more.
  int n = GetPrivateProfileString("WinTarnview", nullptr, "", buffer, 64, "KVX.INI");
  EXPECT_EQ(std::string(buffer, std::size_t(n) + 1), std::string("PasteFile\0pastemode\0", 21));
  EXPECT_TRUE(WritePrivateProfileString("WinTarnview", nullptr, nullptr, "KVX.INI"));
  EXPECT_EQ(ReadFile(dir.path / "config" / "KVX.INI"), "[Other]\nKey=1\n");
  platform_testing::SetProfileDirectory("");
}

TEST(Profile, WinIniFromItsOwnFile) {
  TempDirectory dir;
  fs::create_directories(dir.path);
  std::ofstream(dir.path / "win.ini") << "[windows]\r\ndevice = Printer,DRV,LPT1:\r\n"
                                         "[devices]\r\nPrinter=DRV,LPT1:\r\nOther=X,COM1:\r\n";
  platform_testing::SetWinIniPath((dir.path / "win.ini").string());
  char buffer[64];
  EXPECT_EQ(GetProfileString("Windows", "Device", "", buffer, 64), 17);
  EXPECT_STREQ(buffer, "Printer,DRV,LPT1:");
  int n = GetProfileString("devices", nullptr, "", buffer, 64);
  EXPECT_EQ(std::string(buffer, std::size_t(n)), std::string("Printer\0Other\0", 14));
  platform_testing::SetWinIniPath("");
}

TEST(Dos, FindFirstListsOrdinaryFilesSortedWithoutCase) {
  TempDirectory dir;
  fs::create_directories(dir.path / "Sub.hlp");
  for (const char* name : {"b.HLP", "A.hlp", "c.txt", ".hidden.hlp", "a-very-long-name-of-a-help-database.hlp"})
    std::ofstream(dir.path / name) << "x";
  std::vector<std::string> names;
  find_t found;
  std::string pattern = (dir.path / "*.hlp").string();
  for (unsigned r = _dos_findfirst(pattern.c_str(), _A_NORMAL, &found); r == 0; r = _dos_findnext(&found))
    names.push_back(found.name);
  // '-' sorts before '.', whatever the case of the letters before them.
  EXPECT_EQ(names, (std::vector<std::string>{"a-very-long-name-of-a-help-database.hlp", "A.hlp", "b.HLP"}));
  names.clear();
  pattern = (dir.path / "?.*").string();
  for (unsigned r = _dos_findfirst(pattern.c_str(), _A_SUBDIR, &found); r == 0; r = _dos_findnext(&found))
    names.push_back(found.name);
  EXPECT_EQ(names, (std::vector<std::string>{"..", "A.hlp", "b.HLP", "c.txt"}));
  EXPECT_NE(_dos_findfirst((dir.path / "*.none").string().c_str(), 0, &found), 0u);
}

TEST(Dos, SplitAndJoinPaths) {
  char drive[_MAX_DRIVE], dir[_MAX_DIR], name[_MAX_FNAME], ext[_MAX_EXT];
  _splitpath("C:\\help\\sub/file.hlp", drive, dir, name, ext);
  EXPECT_STREQ(drive, "C:");
  EXPECT_STREQ(dir, "\\help\\sub/");
  EXPECT_STREQ(name, "file");
  EXPECT_STREQ(ext, ".hlp");
  _splitpath(".profile", nullptr, nullptr, name, ext);
  EXPECT_STREQ(name, ".profile");
  EXPECT_STREQ(ext, "");
  char path[_MAX_PATH];
  _makepath(path, "C", "\\help", "file", "hlp");
  EXPECT_STREQ(path, "C:\\help\\file.hlp");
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
  wsprintf(buffer, "[%d|%5d|%-4u|%x|%X|%05d|%c|%%]", -42, 7, 3u, 0xbeefu, 0xbeefu, -12, 'z');
  EXPECT_STREQ(buffer, "[-42|    7|3   |beef|BEEF|-0012|z|%]");
  char small[8];
  EXPECT_EQ(wsprintf(small, "%s", "Context Topic not Found"), 7);
  EXPECT_STREQ(small, "Context");
  EXPECT_EQ(lstrcmp("a", "b"), -1);
  EXPECT_EQ(lstrcmpi("ABC", "abc"), 0);
  EXPECT_EQ(lstrlen("four"), 4);
}

}  // namespace

TEST(Dos, EnvironmentValuesAsTheyAreSet) {
  setenv("TARN_TEST_EMPTY_VARIABLE", "", 1);
  EXPECT_STREQ(GetEnvironmentValue("TARN_TEST_EMPTY_VARIABLE"), "");  // set but empty stays empty
  unsetenv("TARN_TEST_EMPTY_VARIABLE");
  EXPECT_EQ(GetEnvironmentValue("TARN_SURELY_UNSET_VARIABLE"), nullptr);
}
