/*
 * Reads a file completely into memory and accepts it only as valid UTF-8, reporting failures as
 * error text.
 */
#include "file_text.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "json_text.h"

namespace portico {

Result<std::string> read_text_file(const std::string& path) {
  // Cleared so that a failed open does not report an error left by an earlier call.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    int err = errno ? errno : ENOENT;
    return Error{std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"};
  }
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) {
    int err = errno ? errno : EIO;
    return Error{std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"};
  }
  std::string text = std::move(buf).str();
  if (!is_valid_utf8(text)) return Error{"stream did not contain valid UTF-8"};
  return text;
}

}  // namespace portico
