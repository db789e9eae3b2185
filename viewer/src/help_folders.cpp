// SPDX-License-Identifier: MIT
#include "viewer/help_folders.h"

#include <platform/kernel/dos.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Variable(const char* name) {
  const char* value = GetEnvironmentValue(name);
  return value ? value : "";
}

std::string ProgramPath() {
  char buffer[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length; a
  // failure returns -1 and gives an empty path.
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, std::size_t(length)) : std::string();
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string InstalledHelpFolders() {
  std::vector<std::string> folders;
  auto add = [&](const std::string& folder) {
    if (folder.empty() || folder.front() != '/')
      return;  // relative entries are ignored, as XDG says
    for (const std::string& known : folders)
      if (known == folder) return;
    folders.push_back(folder);
  };
  std::string dataHome = Variable("XDG_DATA_HOME");
  std::string home = Variable("HOME");
  if (!dataHome.empty())
    add(dataHome + "/tarnview");
  else if (!home.empty())
    add(home + "/.local/share/tarnview");
  std::string dataDirs = Variable("XDG_DATA_DIRS");
  if (dataDirs.empty()) dataDirs = "/usr/local/share:/usr/share";
  for (std::size_t start = 0; start <= dataDirs.size();) {
    // An empty entry, as between the colons of "/a::/b", gives an empty folder and is skipped.
    std::size_t end = dataDirs.find(':', start);
    if (end == std::string::npos) end = dataDirs.size();
    std::string folder = dataDirs.substr(start, end - start);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!folder.empty()) add(folder + "/tarnview");
    start = end + 1;
  }
  add(std::string(TARN_INSTALL_PREFIX) + "/share/tarnview");
  std::string program = ProgramPath();
  std::string bin = FolderOf(program);
  // A program at /opt/t/bin/tarnview gives bin = /opt/t/bin and adds /opt/t/share/tarnview.
  if (!bin.empty()) add(FolderOf(bin) + "/share/tarnview");
  std::string build = TARN_BUILD_DIR;
  // The slash is part of the comparison, so that a build folder /a/b does not match a program in
  // /a/bc.
  if (!build.empty() && program.compare(0, build.size() + 1, build + "/") == 0)
    add(build + "/docs");
  std::string joined;
  for (const std::string& folder : folders) joined += (joined.empty() ? "" : ":") + folder;
  return joined;
}

std::string HelpFilesValue() {
  // The test is for a null pointer, not for an empty text: HELPFILES set to nothing returns "" and
  // keeps the installed folders out.
  if (const char* value = GetEnvironmentValue("HELPFILES")) return value;
  return InstalledHelpFolders();
}
