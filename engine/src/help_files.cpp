// SPDX-License-Identifier: MIT
// Help files and memory blocks: up to 100 open files, one operating-system handle.
//
// Each open help file has a slot holding its open-file record; when a read addresses a
// slot whose file is not the one open now, the open file is closed and the slot's file
// reopened by the full path found at its first open.
#include <cstring>
#include <string>

#include "internal.h"

namespace {

HGLOBAL fileSlots[kFileSlotCount + 1];  // index 0 unused
WORD currentSlot = 0;
HFILE currentFile = HFILE_ERROR;

void CloseCurrentFile() {
  if (currentFile != HFILE_ERROR) _lclose(currentFile);
  currentFile = HFILE_ERROR;
}

bool ValidSlot(WORD slot) { return slot >= 1 && slot <= kFileSlotCount && fileSlots[slot] != 0; }

// Makes `slot` the current one, reopening its file from the saved record. A failed
// reopen leaves no handle; the next seek then fails.
void MakeCurrent(WORD slot) {
  if (slot == currentSlot && currentFile != HFILE_ERROR) return;
  CloseCurrentFile();
  currentSlot = slot;
  auto* record = reinterpret_cast<OFSTRUCT*>(LockBlock(fileSlots[slot]));
  if (!record) return;
  currentFile = OpenFile(nullptr, record, OF_READ | OF_SHARE_DENY_NONE | OF_REOPEN);
  UnlockBlock(fileSlots[slot]);
}

WORD LowestFreeSlot() {
  for (WORD slot = 1; slot <= kFileSlotCount; ++slot)
    if (fileSlots[slot] == 0) return slot;
  return 0;
}

}  // namespace

namespace {
std::string lastOpenFailure;
bool lastOpenFoundNoSlot = false;
}  // namespace

const char* HelpFileOpenFailure() { return lastOpenFailure.c_str(); }
bool HelpFileSlotsWereFull() { return lastOpenFoundNoSlot; }

WORD OpenHelpFile(const char* name) {
  lastOpenFailure.clear();
  lastOpenFoundNoSlot = false;
  if (!name) return 0;
  if (name[0] == '$') {
    const char* colon = std::strchr(name, ':');
    if (colon) name = colon + 1;
  }
  WORD previous = currentSlot;
  CloseCurrentFile();
  static OFSTRUCT record;
  std::memset(&record, 0, sizeof record);
  HFILE file = OpenFile(name, &record, OF_READ | OF_SHARE_DENY_NONE);
  WORD slot = file == HFILE_ERROR ? 0 : LowestFreeSlot();
  if (file == HFILE_ERROR)
    lastOpenFailure = FileErrorText(record.nErrCode);
  else if (slot == 0)
    lastOpenFailure = TooManyFilesText(), lastOpenFoundNoSlot = true;
  HGLOBAL block = slot ? AllocBlock(sizeof(OFSTRUCT)) : 0;
  BYTE* bytes = LockBlock(block);
  if (!bytes) {
    FreeBlock(block);
    if (file != HFILE_ERROR) _lclose(file);
    currentSlot = 0;
    if (ValidSlot(previous)) MakeCurrent(previous);
    return 0;
  }
  std::memcpy(bytes, &record, sizeof record);
  UnlockBlock(block);
  fileSlots[slot] = block;
  currentSlot = slot;
  currentFile = file;
  return slot;
}

void CloseHelpFile(WORD slot) {
  if (!ValidSlot(slot)) return;
  if (slot == currentSlot) {
    CloseCurrentFile();
    currentSlot = 0;
  }
  FreeBlock(fileSlots[slot]);
  fileSlots[slot] = 0;
}

void ReleaseFileHandle() { CloseCurrentFile(); }

DWORD ReadHelpFile(WORD slot, DWORD offset, void* buffer, DWORD count) {
  if (!ValidSlot(slot)) return buffer ? 0 : kReadFailed;
  MakeCurrent(slot);
  if (currentFile == HFILE_ERROR) return buffer ? 0 : kReadFailed;
  if (!buffer) {
    LONG end = _llseek(currentFile, 0, 2);
    return end < 0 ? kReadFailed : static_cast<DWORD>(end);
  }
  // One positioned read, not a seek and a read: half the system calls of a walk, and
  // processes forked with the file open never move one another's position.
  if (offset > 0x7FFFFFFF) return 0;
  UINT got = ReadFileAt(currentFile, offset, buffer, count);
  return got == kFileIoError ? 0 : got;
}

bool HelpFileIdentity(WORD slot, FileIdentity* identity) {
  if (!ValidSlot(slot)) return false;
  MakeCurrent(slot);
  return GetFileIdentity(currentFile, identity);
}

std::string HelpFilePath(WORD slot) {
  if (!ValidSlot(slot)) return {};
  auto* record = reinterpret_cast<OFSTRUCT*>(LockBlock(fileSlots[slot]));
  if (!record) return {};
  std::string path(record->szPathName, strnlen(record->szPathName, sizeof record->szPathName));
  UnlockBlock(fileSlots[slot]);
  return path;
}

HGLOBAL AllocBlock(DWORD size) { return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size); }

BYTE* LockBlock(HGLOBAL block) { return block ? static_cast<BYTE*>(GlobalLock(block)) : nullptr; }

void UnlockBlock(HGLOBAL block) {
  if (block) GlobalUnlock(block);
}

void FreeBlock(HGLOBAL block) {
  if (block) GlobalFree(block);
}
