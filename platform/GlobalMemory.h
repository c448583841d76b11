// Global memory blocks for the wave buffers: allocate, lock, unlock, free, with the flags the
// capture component passes. A block keeps its address for its whole life (nothing here moves
// memory), and a lock count. LiveGlobalBlocks() lets tests check that everything was freed.
// Any thread may call these: the count of live blocks is atomic, and a block's lock count is
// kept by the one thread that owns the block (the user-interface thread in this program).
#pragma once

#include <cstddef>
#include <cstdint>

struct GlobalBlock;
using HGLOBAL = GlobalBlock*;

constexpr uint32_t GMEM_MOVEABLE = 0x0002;
constexpr uint32_t GMEM_ZEROINIT = 0x0040;
constexpr uint32_t GMEM_DDESHARE = 0x2000;

// A new block of size bytes (zero-filled), or nullptr when memory is short.
HGLOBAL GlobalAlloc(uint32_t flags, size_t size);
// The block's address; raises the lock count. nullptr for a null handle.
void* GlobalLock(HGLOBAL block);
// Lowers the lock count; returns whether the block is still locked.
bool GlobalUnlock(HGLOBAL block);
// Frees the block; returns nullptr on success (the handle is then invalid).
HGLOBAL GlobalFree(HGLOBAL block);

// Number of blocks allocated and not yet freed.
int LiveGlobalBlocks();
