// Starting game_host in a suite: it listens on the port its configuration names (0: one it
// binds itself) and says where on its console once it serves.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services.h"

namespace host_test {

// What the host wrote to its console (its warnings and errors: why it refused a login for
// want of its database, among others), for a failure message.
inline std::string console_text(const std::string& console) { return testsupport::file_text(console); }

// Starts `host` (argv as ChildProcess::start takes it, "env" and settings first if need be)
// with its console appended to `console`; the port it serves on, once it says so. 0, with a
// test failure showing the console, when it ends before it serves.
inline int start_host(testsupport::ChildProcess& host, const std::vector<std::string>& argv, const std::string& console,
                      const std::string& working_dir = "") {
  const std::uintmax_t from = testsupport::output_length(console);
  host.start(argv, console, working_dir);
  const int port = testsupport::announced_port(host, console, "game_host: listening on ", from);
  if (port == 0) ADD_FAILURE() << "game_host did not start:\n" << console_text(console);
  return port;
}

}  // namespace host_test
