// The shipped module's image: what it asks of the C++ runtime decides whether the host's
// dlclose can unload it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace module_image_test {

// The undefined dynamic symbols of the shared object at `path`, as nm lists them.
std::string undefined_symbols(const std::string& path) {
  const std::string command = "nm -D --undefined-only '" + std::string(path) + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string listing;
  if (!pipe) return listing;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0;) listing.append(chunk, got);
  return listing;
}

// A thread_local object with a destructor registers a thread-exit destructor
// (__cxa_thread_atexit) on the first thread that reaches it. While one is pending, glibc
// keeps the module mapped through the host's dlclose without running its static
// destructors; they run at exit instead, and the first library unloaded there (the SASL
// plug-ins that mongoc_cleanup drops) unmaps the module under the destructor still running
// in it. The module keeps such state in objects, not in thread_local ones.
TEST(ShippedModule, RegistersNoThreadExitDestructor) {
  const std::string symbols = undefined_symbols(MODULE_PATH);
  ASSERT_NE(symbols.find("mongoc_cleanup"), std::string::npos) << "nm listed no symbols:\n" << symbols;
  EXPECT_EQ(symbols.find("__cxa_thread_atexit"), std::string::npos)
      << "a thread_local with a destructor in the module";
}

}  // namespace module_image_test
