// Counts every heap allocation of the process, on every thread: operator new and the C
// allocation functions alike (Qt allocates its arrays and images with malloc). Under the address
// sanitizer through its allocation hook; otherwise by replacing the C allocation functions with
// counting ones over the C library's own. Include it in exactly one source file of a test
// executable and read HeapAllocations() before and after the work measured.
#pragma once

#include <atomic>
#include <cstddef>

inline std::atomic<long long> gHeapAllocations{0};

inline long long HeapAllocations() {
    return gHeapAllocations.load(std::memory_order_relaxed);
}

#if defined(__SANITIZE_ADDRESS__)

// The sanitizer runtime's hook (its header does not come with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));

namespace heapcounter {
inline void OnMalloc(const volatile void*, size_t) {
    gHeapAllocations.fetch_add(1, std::memory_order_relaxed);
}
inline void OnFree(const volatile void*) {}
inline const int kInstalled = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
} // namespace heapcounter

#else

#include <cerrno>

extern "C" {
void* __libc_malloc(size_t) noexcept;
void* __libc_calloc(size_t, size_t) noexcept;
void* __libc_realloc(void*, size_t) noexcept;
void* __libc_memalign(size_t, size_t) noexcept;
void __libc_free(void*) noexcept;

void* malloc(size_t n) noexcept {
    gHeapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(size_t count, size_t n) noexcept {
    gHeapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, n);
}
void* realloc(void* p, size_t n) noexcept {
    gHeapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
void* memalign(size_t alignment, size_t n) noexcept {
    gHeapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) noexcept {
    return memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) noexcept {
    void* p = memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) noexcept {
    __libc_free(p);
}
}

#endif
