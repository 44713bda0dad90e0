// Reading a whole file as UTF-8 text. Blocking: run it on the runtime's blocking pool.
#pragma once

#include <string>

#include "result.h"

namespace portico {

// The file's bytes when they are valid UTF-8; otherwise the system's message
// ("No such file or directory (os error 2)") or "stream did not contain valid UTF-8".
Result<std::string> read_text_file(const std::string& path);

}  // namespace portico
