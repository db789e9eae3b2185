// SPDX-License-Identifier: MIT
// Hooks for tests: fault injection and counters of the kernel services. Production code
// never includes this header.
#pragma once

#include <cstdint>
#include <string>

namespace platform_testing {

// The next `countdown`-th call of GlobalAlloc (1 = the next one) fails; 0 turns it off.
void FailNthAlloc(int countdown);
// The next `countdown`-th call of OpenFile fails; 0 turns it off.
void FailNthOpen(int countdown);
// Operating-system file handles opened through OpenFile and not yet closed.
int OpenFileHandles();
// The most that were ever open at once since the last reset.
int PeakOpenFileHandles();
void ResetPeakOpenFileHandles();
// Memory blocks currently allocated.
int LiveBlocks();
// The next `countdown`-th AtomicFile::Write or AppendFile::Write (1 = the next one) fails
// with `error` (an errno value, such as ENOSPC); 0 turns it off.
void FailNthAtomicWrite(int countdown, int error);
// The next `countdown`-th query of the file system through _dos_getfileattr or
// NativeCurrentDirectory (and so _getcwd) fails with `error`; 0 turns it off.
void FailNthFileQuery(int countdown, int error);
// The next `countdown`-th MappedFile::Open (1 = the next one) fails with `error` once
// the file is found to be mappable; 0 turns it off.
void FailNthMap(int countdown, int error);
// The next `countdown`-th fork of the process services fails with `error`; 0 turns it off.
void FailNthFork(int countdown, int error);
// The next `countdown`-th wait for a child is interrupted by a signal (EINTR) before it
// waits; 0 turns it off.
void InterruptNthWait(int countdown);

// The link at `link` (the path as the writer names it) counts as owned by `owner`, as a
// link planted by another user would; kRealLinkOwner gives it its real owner again.
constexpr unsigned kRealLinkOwner = ~0u;
void PretendLinkOwner(const std::string& link, unsigned owner);

}  // namespace platform_testing
