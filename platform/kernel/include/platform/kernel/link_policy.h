// SPDX-License-Identifier: MIT
// The one rule for symbolic links in the way of a file that a program of ours writes.
//
// In a folder that others may write (sticky, or writable by its group or by everyone) a
// link is followed only when it belongs to the user or to the folder's owner, as the
// kernel's protected_symlinks rule has it for sticky folders: another user's link there
// could otherwise send our bytes onto any file we may write. Elsewhere links are followed.
// Every link of a chain is judged in its own folder; links among the folders above the
// last component are left to the kernel.
#pragma once

#include <string>

namespace link_policy {

// The path a write to `path` finally names: `path` itself when it is not a link, else the
// end of its chain of links (which need not exist yet); a "/" at the end is dropped first.
// 0, or EACCES when a link of the
// chain may not be followed, or ELOOP after 40 links.
int ResolveForWriting(const std::string& path, std::string* target);

// The reason for a message about a failed write to `path` that gave `error`: the link
// rule's own sentence when it refused the link, else strerror(error).
std::string ErrorText(const std::string& path, int error);

}  // namespace link_policy
