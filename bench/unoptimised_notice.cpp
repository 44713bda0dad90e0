// Linked into the benchmarks of a build whose benchmark code is not optimised (CI's compile
// check, BRINE_BENCH_OPT=-O0): says so before any figure is printed.
#include <cstdio>

namespace {
const bool kNoticed = [] {
  std::fputs("bench: this program was compiled without optimisation (BRINE_BENCH_OPT); "
             "its figures are not timings: rebuild with scripts/setup\n",
             stderr);
  return true;
}();
}  // namespace
