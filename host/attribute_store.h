// The host's keeping of its players' own attributes (gold, diamonds, tickets, VIP, levels
// and the other kinds of host_player): one document per player in the collection
// kAttributeCollection of the game database, read at login and written by a worker
// thread of the store, so that the host's loop never waits on a write. The host hands
// the store a player's values whenever they changed; the worker writes what is waiting
// every write interval, the latest values of each player once. A failed write keeps its
// values for the next write, unless newer ones came meanwhile.
//
// The same worker keeps the mails the module sends, one document each in kMailCollection,
// written at its next write; a failed write is tried again at the one after. A mail's
// document is keyed by the mail itself (its id is a digest of the player, kind, key, title,
// sender, content and items) and written as an upsert, so the same mail handed in again
// (a settlement resumed after a stop) is one document. A mail handed in is appended to the
// mail journal (the journal's name + ".mails") at once, before put_mail returns, and the
// file is emptied once every mail in it is kept: a mail the exit could not keep, or one
// handed in just before the process was killed, is written at the next open, keyed, so
// nothing is kept twice.
//
// A mail's document says whether its frame reached the player ("delivered": true when it
// was handed to a logged-in client, false when the player was offline; a document written
// before the field existed counts as delivered, so that no old mail reaches a client
// twice). load_later reads the player's undelivered mails with his attributes, the waiting
// ones included, oldest first; mark_delivered sets the field once the host has sent them,
// through the worker after the mails' own writes, and appends the mark to the mail journal
// first, so that a restart sends no delivered mail again.
//
// Attributes handed in but not written at the exit go to a journal file (in the host's
// working folder unless set), written whole to a new file renamed into place; open writes
// a journal left by the last run to MongoDB before anything is read, then removes it.
//
// The same worker reads the player events of player_events.h and hands them to the
// host's event sink; the host applies them and hands the player's values back with the
// event's key (put_applied), which the next write marks with them.
//
// Threads: open, load, load_later, put, put_applied, put_mail, mark_delivered and close on
// the host's thread; the worker writes, reads the events and calls the event sink; a
// reader thread carries out load_later's reads and runs their answers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/player_events.h"

class CLOG;
struct _mongoc_client_t;
typedef struct _mongoc_client_t mongoc_client_t;

namespace host {

// The collection of the game database that holds the host's player attributes.
inline constexpr const char* kAttributeCollection = "host_player_attributes";
// The collection of the game database that keeps every mail the module sent.
inline constexpr const char* kMailCollection = "host_mails";

// One mail the module sent, as kept: the fields of send_mail and when it was sent.
struct kept_mail {
  struct item {
    int32_t item_id = 0;
    int32_t count = 0;
  };
  std::string title, sender, content;
  int64_t player_id = 0;
  std::vector<item> items;
  int32_t kind = 0;
  std::string key;
  int64_t sent_ms = 0;     // milliseconds since the epoch
  int64_t sent_order = 0;  // orders the mails of one millisecond (the host's count)
  bool delivered = false;  // its frame was handed to the player's client
  std::string id;          // the document's key; put_mail sets it from the fields above
};

class attribute_store {
 public:
  // A player's attributes by kind (attribute_kind values).
  using attributes = std::map<int32_t, int64_t>;

  // The journal's file name in the working folder unless the setting host_journal names one.
  static constexpr const char* kDefaultJournal = "host_attributes_journal.bson";

  struct settings {
    std::string address;   // "host:port" of the MongoDB server
    std::string database;  // the game database
    int timeout_ms = 2000;         // connect, socket and server-selection time-out
    int write_interval_ms = 1000;  // how often the worker writes what waits
    std::string journal = kDefaultJournal;  // what the exit could not write; empty: none
  };

  // Whether the server of `settings` answers a ping within its time-out; false with the
  // reason in *error.
  [[nodiscard]] static bool reachable(const settings& settings, std::string* error);

  explicit attribute_store(CLOG& log);
  ~attribute_store();  // closes
  attribute_store(const attribute_store&) = delete;
  attribute_store& operator=(const attribute_store&) = delete;

  // Makes the clients, writes the last run's journal (see replay_journal) and starts the
  // worker and the reader; false (with an error line) when the address does not make a
  // client or the journal cannot be written. No connection is opened without a journal.
  [[nodiscard]] bool open(const settings& settings);
  // The player's attributes: those still waiting to be written, else the stored ones.
  // *found is false for a player never stored. False when the database cannot be read.
  [[nodiscard]] bool load(int64_t player_id, attributes* values, bool* found);
  // The player's undelivered mails, oldest first: those waiting to be written or being
  // written and the stored ones, each once, less those marked delivered meanwhile. False
  // when the database cannot be read.
  [[nodiscard]] bool load_undelivered(int64_t player_id, std::vector<kept_mail>* mails);
  // A load and a load_undelivered carried out on the reader thread, which runs
  // done(read, values, found, mails) with their results (no mails when they cannot be
  // read). A request still waiting at its deadline is dropped unanswered: the caller
  // answers the login itself then. Requests waiting at close are dropped.
  using loaded_fn = std::function<void(bool read, attributes values, bool found, std::vector<kept_mail> mails)>;
  void load_later(int64_t player_id, std::chrono::steady_clock::time_point deadline, loaded_fn done);
  // Hands the player's values to the worker; they replace any still waiting.
  void put(int64_t player_id, attributes values);
  // As put, and the event's key is marked applied in the same write as these values.
  void put_applied(int64_t player_id, attributes values, const std::string& event_key);
  // Keeps the mail in the mail journal and hands it to the worker, which writes it at its
  // next write.
  void put_mail(kept_mail mail);
  // Marks the mails of these keys delivered in their documents (see the top).
  void mark_delivered(const std::vector<std::string>& ids);
  // The key of a mail's document: the same for the same player, kind, key, title, sender,
  // content and items.
  static std::string mail_id(const kept_mail& mail);
  // Where the worker hands the player events it read, each once while this store is open
  // (set before open). An event the sink keeps waiting (its player offline) is not read
  // again until it is put_applied or the host starts again.
  using event_sink = std::function<void(std::vector<player_event> events)>;
  void set_event_sink(event_sink sink) { event_sink_ = std::move(sink); }
  // Writes what waits (once), logs what could not be written and keeps the attributes of
  // it in the journal, and stops the worker and the reader.
  void close();

  // The kinds kept and their field names in a player's document.
  struct kept_kind {
    int32_t kind;
    const char* field;
  };
  static const kept_kind kKeptKinds[15];
  // Per player, the keys of the events applied in its waiting values.
  using event_marks = std::map<int64_t, std::vector<std::string>>;

 private:
  struct load_request {
    int64_t player_id;
    std::chrono::steady_clock::time_point deadline;
    loaded_fn done;
  };
  void work();
  void read_loads();
  void stop_reader();
  // Adds `players` to the journal (newer values over a journal's older ones); false with
  // the reason in *error.
  bool keep_in_journal(const std::map<int64_t, attributes>& players, const event_marks& marks, std::string* error);
  // Writes the journal to MongoDB and removes it; true also when there is none. A journal
  // that does not read whole is moved aside, named in an error line, and not applied.
  bool replay_journal();
  // Writes `batch`, each player's document with its marks; false with the reason when the
  // write failed as a whole.
  bool write(const std::map<int64_t, attributes>& batch, const event_marks& marks, std::string* error);
  // Makes the index by which the worker finds the events not yet applied nor refused; an
  // error line when it cannot (the events are read all the same).
  void index_events();
  // The player events' part of the worker's round (player_events.cpp): marks the events
  // whose attributes were written, then reads the new ones and hands them to the sink.
  void handle_events(std::unique_lock<std::mutex>& lock);
  // Marks the events of marks_written_ applied in their own documents and takes their keys
  // out of the attribute documents; those that fail are kept for the next round.
  void mark_events(std::unique_lock<std::mutex>& lock);
  // Reads the events neither applied, refused nor handed out, refuses those that do not
  // read and hands the others to the sink.
  void read_events(std::unique_lock<std::mutex>& lock);
  // Writes the mails the worker took; a failed batch goes back in front of any newer. Once
  // no mail and no mark waits, the worker's round empties the mail journal.
  void write_mails(std::unique_lock<std::mutex>& lock, bool* failing);
  bool insert_mails(const std::vector<kept_mail>& batch, std::string* error);
  // Writes the delivered marks after the mails' writes: a mark of a mail still waiting goes
  // into its upsert; a failed write keeps the marks for the next round.
  void write_delivered(std::unique_lock<std::mutex>& lock, bool* failing);
  // Makes the index by which a login finds its player's undelivered mails.
  void index_mails();
  // The mail journal's path; empty without a journal.
  std::string mail_journal() const;
  // Writes the mails of the mail journal left by the last run (keyed) and removes it; false
  // when they could not be written (the file stays).
  bool replay_mail_journal();

  CLOG& log_;
  settings settings_;
  mongoc_client_t* reader_ = nullptr;  // the host's thread's
  mongoc_client_t* writer_ = nullptr;  // the worker's
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<int64_t, attributes> waiting_;  // guarded; handed in since the last write began
  std::map<int64_t, attributes> writing_;  // guarded; the write under way
  std::vector<kept_mail> mails_;           // guarded; handed in since the last insert began
  std::vector<kept_mail> mails_writing_;   // guarded; the insert under way
  std::vector<std::string> delivered_;     // guarded; keys to mark delivered
  std::vector<std::string> delivered_writing_;  // guarded; the marks being written
  event_marks marks_waiting_;              // guarded; the event keys of waiting_'s values
  event_marks marks_writing_;              // guarded; those of writing_'s
  // Guarded: the events written with their attributes, to be marked in their own documents.
  std::vector<std::pair<int64_t, std::string>> marks_written_;
  std::set<std::string> handed_out_;       // guarded; event keys given to the sink, not yet marked
  bool events_failing_ = false;            // the worker's: the last read of the events failed
  event_sink event_sink_;
  bool stopping_ = false;                  // guarded
  std::thread worker_;
  std::condition_variable load_wake_;
  std::deque<load_request> loads_;  // guarded
  bool reader_stopping_ = false;    // guarded
  std::thread reader_thread_;
};

}  // namespace host
