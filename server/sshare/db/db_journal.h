// The game database's journal: the writes its worker could not make before the module
// stopped, kept in one file and written to the database at the next start. The file is a
// run of BSON documents, one per write in the order they were posted, closed by a count
// of them; it is written whole to a new file that is then renamed into place, so a file
// is either the whole journal or none. A file that does not read to its count is never
// applied: it is moved aside and named in an error line.
//
// Threads: any one thread at a time per file (the worker's stop, the module's start).
#pragma once

#include <string>
#include <vector>

#include "sshare/db/db_worker.h"

class db_base;

namespace db_journal {

// The journal's file name in the working folder unless the setting gamedb_journal names one.
inline constexpr const char* kDefaultPath = "gamedb_journal.bson";
inline constexpr const char* kPathKey = "gamedb_journal";

// Adds `writes` after the ones the journal at path holds already; false (error says
// why) when the file could not be written, the old journal then left as it was.
[[nodiscard]] bool keep(const std::string& path, const std::vector<db_worker::write>& writes, std::string* error);

enum class read_result { none, read, unreadable };
// The writes of the journal at path, in their order: none when there is no file,
// unreadable (error says why, *writes empty) when it does not read whole.
read_result read(const std::string& path, std::vector<db_worker::write>* writes, std::string* error);

// Writes the journal at path to db, synchronously and in order, then removes it. A write
// the server refuses is dropped with an error line; once a write cannot reach the server,
// it and the rest stay in the journal (true is returned only when nothing is left). An
// unreadable journal is moved to path + ".unreadable" and named in an error line.
// Logs what it wrote.
bool replay(db_base& db, const std::string& path);

}  // namespace db_journal
