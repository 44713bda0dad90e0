// The global operator new and delete of a benchmark that counts its allocations: each new
// adds one to g_allocations. Include it in exactly one source file of the benchmark.
#pragma once

#include <cstdlib>
#include <new>

namespace {
std::size_t g_allocations = 0;
}  // namespace

// Once a caller inlines both, GCC pairs these deletes' free() with the operator new it
// sees and reports a mismatch; they are this program's own matched pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
