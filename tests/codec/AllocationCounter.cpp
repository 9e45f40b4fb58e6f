/*
 * Replaces the program's global operator new and delete, so that each call to these new forms
 * passes through Allocate, which adds to two atomic totals and takes the memory from malloc;
 * delete gives it back with free. The totals never go down, so measure a piece of code by the
 * difference of two readings.
 */
#include "tests/codec/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> g_count{0};
std::atomic<size_t> g_bytes{0};

void* Allocate(size_t size) {
    g_count.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(size, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so an empty request takes
    // one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

namespace vorma::codec::test {

size_t AllocationCount() {
    return g_count.load();
}
size_t AllocatedBytes() {
    return g_bytes.load();
}

}  // namespace vorma::codec::test

void* operator new(size_t size) {
    return Allocate(size);
}
void* operator new[](size_t size) {
    return Allocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& t) noexcept {
    return operator new(size, t);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
