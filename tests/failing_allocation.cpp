// Linked into a test build of the program in place of the usual operator new: from the
// n-th allocation on (n from the environment variable GREATEST_FAILING_ALLOCATION, counted
// from 1), every allocation fails as it does when memory has run out. Without the variable
// nothing fails.
#include <cstdlib>
#include <new>

namespace {

long allocations_until_failure() {
    const char* const n = std::getenv("GREATEST_FAILING_ALLOCATION");
    return n == nullptr ? -1 : std::strtol(n, nullptr, 10);
}

long allocations_left = allocations_until_failure();

}  // namespace

void* operator new(std::size_t size) {
    if (allocations_left > 0 && --allocations_left == 0) allocations_left = -2;
    if (allocations_left == -2) throw std::bad_alloc();
    if (void* const memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
