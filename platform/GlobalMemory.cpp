/*
 * Each handle points to a heap record holding the size, the lock count and a separately allocated
 * buffer. Locking only counts and hands out that buffer's address; GlobalFree does not look at the
 * count, so addresses from GlobalLock end with the block.
 */
#include "platform/GlobalMemory.h"

#include <atomic>
#include <cstdlib>
#include <new>

struct GlobalBlock {
    size_t size = 0;
    int locks = 0;
    unsigned char* data = nullptr;
};

namespace {
std::atomic<int> liveBlocks{0};
}

HGLOBAL GlobalAlloc(uint32_t /*flags*/, size_t size) {
    auto* block = new (std::nothrow) GlobalBlock;
    if (!block) return nullptr;
    // Zero-filled always: a buffer handed back early must not expose old heap contents.
    block->data = static_cast<unsigned char*>(std::calloc(size ? size : 1, 1));
    // Without its buffer the record goes too, and the live count stays unchanged.
    if (!block->data) {
        delete block;
        return nullptr;
    }
    block->size = size;
    ++liveBlocks;
    return block;
}

void* GlobalLock(HGLOBAL block) {
    if (!block) return nullptr;
    ++block->locks;
    return block->data;
}

bool GlobalUnlock(HGLOBAL block) {
    if (!block) return false;
    // Never drops below 0.
    if (block->locks > 0) --block->locks;
    return block->locks > 0;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    if (!block) return nullptr;
    std::free(block->data);
    delete block;
    --liveBlocks;
    return nullptr;
}

int LiveGlobalBlocks() {
    return liveBlocks.load();
}
