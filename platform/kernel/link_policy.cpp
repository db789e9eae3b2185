// SPDX-License-Identifier: MIT
// Symbolic links judged by their owner and their folder before a write follows them.
#include <platform/kernel/kernel_testing.h>
#include <platform/kernel/link_policy.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

namespace {

constexpr int kMostLinks = 40;
constexpr const char* kRefusal =
    "a symbolic link that another user made in a folder others can write is not followed";

std::map<std::string, uid_t>& PretendedOwners() {
  static std::map<std::string, uid_t> owners;
  return owners;
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

uid_t LinkOwner(const std::string& path, const struct stat& link) {
  auto pretended = PretendedOwners().find(path);
  return pretended == PretendedOwners().end() ? link.st_uid : pretended->second;
}

bool MayFollow(const std::string& path, const struct stat& link) {
  struct stat folder {};
  if (::stat(FolderOf(path).c_str(), &folder) != 0) return false;
  bool shared = (folder.st_mode & (S_ISVTX | S_IWGRP | S_IWOTH)) != 0;
  uid_t owner = LinkOwner(path, link);
  return !shared || owner == ::geteuid() || owner == folder.st_uid;
}

int Resolve(const std::string& path, std::string* target) {
  // "name/" would make lstat follow a link at "name" before it could be judged.
  std::string current = path;
  while (current.size() > 1 && current.back() == '/') current.pop_back();
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *target = current;
      return 0;
    }
    if (hops == kMostLinks) return ELOOP;
    if (!MayFollow(current, info)) return EACCES;
    char buffer[PATH_MAX];
    ssize_t length = ::readlink(current.c_str(), buffer, sizeof buffer);
    if (length < 0) return errno;
    if (length == ssize_t(sizeof buffer)) return ENAMETOOLONG;
    std::string link(buffer, std::size_t(length));
    current = link.front() == '/' ? link : FolderOf(current) + "/" + link;
  }
}

}  // namespace

namespace link_policy {

int ResolveForWriting(const std::string& path, std::string* target) {
  return Resolve(path, target);
}

std::string ErrorText(const std::string& path, int error) {
  std::string ignored;
  if (error == EACCES && Resolve(path, &ignored) == EACCES) return kRefusal;
  return std::strerror(error);
}

}  // namespace link_policy

namespace platform_testing {

void PretendLinkOwner(const std::string& link, unsigned owner) {
  if (owner == kRealLinkOwner)
    PretendedOwners().erase(link);
  else
    PretendedOwners()[link] = uid_t(owner);
}

}  // namespace platform_testing
