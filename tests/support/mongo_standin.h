// The MongoDB stand-in (tools/standins/mongo_standin.py) as a test service: started on a
// free port of 127.0.0.1, stopped on destruction (also when a test fails). It records
// every command it receives, can refuse or drop client connections and can answer chosen
// commands with an error, so tests can exercise failures. One object per stand-in; call
// it from one thread only.
#pragma once

#include <string>
#include <vector>

#include "services.h"

namespace testsupport {

class MongoStandin {
 public:
  // Starts the stand-in on a free port of 127.0.0.1 (it picks the port itself and reports it
  // once it listens); data_dir empty = memory only, otherwise
  // the data is loaded from data_dir at start and saved there after every write.
  // Throws std::runtime_error when it does not come up.
  explicit MongoStandin(std::string data_dir = "");
  ~MongoStandin();  // stops it
  MongoStandin(const MongoStandin&) = delete;
  MongoStandin& operator=(const MongoStandin&) = delete;

  int port() const;
  std::string host_port() const;  // "127.0.0.1:PORT"
  // "mongodb://127.0.0.1:PORT/?serverSelectionTimeoutMS=2000&connectTimeoutMS=2000"
  std::string uri() const;

  // Every command received since the start (or the last clear_commands()), oldest first:
  // the command document with its document sequences merged in and a "$db" key, as
  // relaxed extended JSON on one line, e.g. {"insert": "c", "ordered": true, ..., "$db": "d"}.
  // The handshake and the driver's monitoring commands (hello, isMaster) are included.
  std::vector<std::string> commands();
  // Only those whose command name (the first key) is `name`, e.g. "insert".
  std::vector<std::string> commands(const std::string& name);
  void clear_commands();

  void set_refuse(bool refuse);  // refuse (close at once) new connections while true
  void drop_connections();       // closes every open client connection now
  void pause();                  // stops the process (stop_process): a server that does not answer
  void resume();                 // lets it go on (SIGCONT)
  // The next `count` commands named `command` (e.g. "find", "update") are answered with
  // an error reply ({ok: 0}) instead of being run.
  void fail_next(const std::string& command, int count = 1);
  // The next command whose logged form (relaxed extended JSON) holds `text` is answered
  // with an error reply instead of being run; commands without it go on.
  void fail_next_with(const std::string& text);
  void clear_failures();         // forgets the pending fail_next answers
  // Every later command named `command` waits `milliseconds` before it runs, while the
  // other commands go on; 0: none waits.
  void delay(const std::string& command, int milliseconds);
  // Every later command whose logged form (see commands()) holds `text` closes its
  // connection unanswered, as one the stand-in cannot decode does; empty: none.
  void drop_commands_with(const std::string& text);
  // Every later write (one document of an insert, update or delete command) whose document
  // holds `text` as relaxed extended JSON is refused with a write error, and an ordered
  // command stops there, as with a document the server rejects; empty: none.
  void refuse_writes_with(const std::string& text);
  void stop();                   // the in-memory data and the command log are gone
  void start();                  // again, on the same port and data dir

 private:
  // Sends one control line and returns the whole answer; throws when the stand-in is down.
  std::string control(const std::string& line);
  // Sends a control line whose answer must be "ok".
  void order(const std::string& line);

  std::string data_dir_;
  int port_ = 0;
  int control_port_ = 0;
  ChildProcess proc_;
};

}  // namespace testsupport
