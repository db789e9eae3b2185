// SPDX-License-Identifier: MIT
// Movable memory blocks behind 16-bit handles.
//
// Blocks never really move here (each is its own heap allocation), but the lock
// discipline is kept so that code written on this layer stays correct on one that
// compacts. Handles are taken round-robin from a table of 65,535 entries.
#include <cstring>
#include <memory>

#include "platform/kernel/kernel.h"
#include "platform/kernel/kernel_testing.h"

namespace {

constexpr DWORD kMaxBlockBytes = 1u << 20;
constexpr std::size_t kHandleCount = 65536;  // index 0 is never used

// Trivially destructible, so that the table needs no teardown at exit: walking its
// 65,536 entries then touched 1.5 MB that a short run never used. Blocks still held at
// exit go with the process.
struct Block {
  std::uint8_t* bytes = nullptr;
  DWORD size = 0;
  int locks = 0;
  bool used = false;
};

Block blocks[kHandleCount];
HGLOBAL lastHandle = 0;
int liveBlocks = 0;
int failAllocCountdown = 0;

Block* Find(HGLOBAL handle) {
  if (handle == 0 || !blocks[handle].used) return nullptr;
  return &blocks[handle];
}

HGLOBAL NextFreeHandle() {
  for (std::size_t tried = 0; tried < kHandleCount - 1; ++tried) {
    lastHandle = static_cast<HGLOBAL>(lastHandle == 0xFFFF ? 1 : lastHandle + 1);
    if (!blocks[lastHandle].used) return lastHandle;
  }
  return 0;
}

bool InjectedAllocFailure() {
  if (failAllocCountdown <= 0) return false;
  return --failAllocCountdown == 0;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
  if (InjectedAllocFailure() || bytes > kMaxBlockBytes) return 0;
  HGLOBAL handle = NextFreeHandle();
  if (handle == 0) return 0;
  Block& block = blocks[handle];
  // Always zero-filled: a caller that forgot GMEM_ZEROINIT still never reads stale bytes.
  block.bytes = new (std::nothrow) std::uint8_t[bytes == 0 ? 1 : bytes]();
  if (!block.bytes) return 0;
  block.size = bytes;
  block.locks = 0;
  block.used = true;
  ++liveBlocks;
  (void)flags;
  return handle;
}

void* GlobalLock(HGLOBAL handle) {
  Block* block = Find(handle);
  if (!block) return nullptr;
  ++block->locks;
  return block->bytes;
}

BOOL GlobalUnlock(HGLOBAL handle) {
  Block* block = Find(handle);
  if (!block || block->locks == 0) return 0;
  --block->locks;
  return block->locks > 0;
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, DWORD bytes, UINT flags) {
  Block* block = Find(handle);
  if (!block || block->locks > 0 || bytes > kMaxBlockBytes || InjectedAllocFailure()) return 0;
  std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[bytes == 0 ? 1 : bytes]());
  if (!grown) return 0;
  std::memcpy(grown.get(), block->bytes, bytes < block->size ? bytes : block->size);
  delete[] block->bytes;
  block->bytes = grown.release();
  block->size = bytes;
  (void)flags;
  return handle;
}

DWORD GlobalSize(HGLOBAL handle) {
  Block* block = Find(handle);
  return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  Block* block = Find(handle);
  if (!block) return handle;
  delete[] block->bytes;
  block->bytes = nullptr;
  block->size = 0;
  block->locks = 0;
  block->used = false;
  --liveBlocks;
  return 0;
}

namespace platform_testing {
void FailNthAlloc(int countdown) { failAllocCountdown = countdown; }
int LiveBlocks() { return liveBlocks; }
}  // namespace platform_testing
