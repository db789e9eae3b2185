// SPDX-License-Identifier: MIT
// A movable memory block locked for the life of a scope.
//
// The lock can fail (handle 0, a freed handle, one never handed out): the guard is then
// empty, converts to false and gives a null pointer, and it unlocks only what it locked.
// The address it gives stays valid until the guard goes out of scope.
#pragma once

#include <cstddef>

#include <platform/kernel/kernel.h>

template <typename T = BYTE>
class LockedBlock {
 public:
  explicit LockedBlock(HGLOBAL block) : block_(block), data_(static_cast<T*>(GlobalLock(block))) {}
  ~LockedBlock() {
    if (data_) GlobalUnlock(block_);
  }
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;

  explicit operator bool() const { return data_ != nullptr; }
  T* get() const { return data_; }
  T& operator[](std::size_t index) const { return data_[index]; }
  // The block's size in bytes, 0 when it is not locked.
  DWORD Size() const { return data_ ? GlobalSize(block_) : 0; }
  // How many whole T the block holds.
  std::size_t Count() const { return Size() / sizeof(T); }

 private:
  HGLOBAL block_;
  T* data_;
};
