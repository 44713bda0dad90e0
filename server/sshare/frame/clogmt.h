// CLOGMT: a file logger with the CLOG interface. Five log4cpp categories, one per level,
// each with a DefAppender that writes every event to the console at once and queues a copy
// for the writer thread, which appends the queued events to the level's file every 3 s.
// Any thread may log; init() is called once, before the first level entry. Log4cpp
// categories are process-wide by name, so a process holds one CLOGMT.
#pragma once

#include <log4cpp/Appender.hh>
#include <log4cpp/LoggingEvent.hh>

#include <boost/lockfree/spsc_queue.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <memory>
#include <string>

#include "sshare/frame/logger.h"

namespace log4cpp {
class Category;
class DailyRollingFileAppender;
class OstreamAppender;
}  // namespace log4cpp

// A level's file: a flush's events appended in order, with one write per calendar day they
// fall on (the file rolls over at the first event of a new day). Writer thread only.
class BatchFileAppender;

// A level's appender: console line on the logging thread, file line on the writer thread.
// doAppend has one producer at a time (the category's appender lock); flush has one
// consumer (the writer thread).
class DefAppender : public log4cpp::Appender {
 public:
  static constexpr std::size_t kQueueCapacity = 0x7fff;
  // Events beyond this many waiting for the writer are dropped from the file.
  static constexpr std::size_t kMaxPending = 4000;
  static constexpr unsigned int kKeepDays = 52428800;
  static constexpr const char* kPattern = "%d,%p > %m%n";

  DefAppender(bool console, const std::string& fileName, const std::string& directory);
  // Writes the events still queued (flush); requires the writer thread to be gone.
  ~DefAppender() override;

  void doAppend(const log4cpp::LoggingEvent& event) override;
  bool reopen() override;
  void close() override;
  bool requiresLayout() const override;
  void setLayout(log4cpp::Layout* layout) override;
  void setThreshold(log4cpp::Priority::Value priority) override;
  log4cpp::Priority::Value getThreshold() override;
  void setFilter(log4cpp::Filter* filter) override;
  log4cpp::Filter* getFilter() override;

  // Writes the queued events to the file, oldest first.
  void flush();
  // Whether an event appended now would be written anywhere: it has a console, or fewer
  // than kMaxPending events wait for the file. Any thread; the writer may drain meanwhile.
  bool takes_events() const { return console_ || pending_.read_available() < kMaxPending; }

 private:
  std::unique_ptr<BatchFileAppender> file_;
  std::unique_ptr<log4cpp::OstreamAppender> console_;
  boost::lockfree::spsc_queue<boost::shared_ptr<log4cpp::LoggingEvent>,
                              boost::lockfree::capacity<kQueueCapacity>>
      pending_;
};

// A level of CLOGMT: its category and that category's appender, both set by init.
struct CLOGMTLevel {
  std::atomic<log4cpp::Category*> category{nullptr};
  std::atomic<DefAppender*> appender{nullptr};
};

// A level entry formats its line only when the level's appender would write it somewhere,
// so a line beyond the file's limit costs no formatting unless a console shows it.
class CLOGMT : public CLOG {
 public:
  static constexpr int kWriteIntervalMs = 3000;

  // Starts the writer thread.
  CLOGMT();
  // Stops the writer thread, waits for it, then writes every event still queued, so that
  // nothing logged before the destruction is lost.
  ~CLOGMT() override;

  // Levels from crit down to `priority` (a log4cpp priority) also go to the console;
  // the default is every level. Call before init.
  void set_console_threshold(int priority) { console_threshold_ = priority; }
  // Creates the directory (with its parents) and the files directory/prefix_Log4<level>.log.
  // A directory that cannot be created throws the filesystem error.
  void init(const std::string& dir, const std::string& prefix) override;
  // The writer thread ends after its next flush, at most 3 s later; what is logged after
  // that waits for the destructor.
  void stop() override;
  void crit(const char* text) override;
  void critStr(const std::string& text) override;
  void critFmt(const char* fmt, ...) override;
  void error(const char* text) override;
  void errorStr(const std::string& text) override;
  void errorFmt(const char* fmt, ...) override;
  void warn(const char* text) override;
  void warnStr(const std::string& text) override;
  void warnFmt(const char* fmt, ...) override;
  void info(const char* text) override;
  void infoStr(const std::string& text) override;
  void infoFmt(const char* fmt, ...) override;
  void infoFmtV(const char* fmt, va_list args) override;
  void debug(const char* text) override;
  void debugStr(const std::string& text) override;
  void debugFmt(const char* fmt, ...) override;

  void run();
  void flush_all();
  void addCategory(const std::string& fileName, const std::string& categoryName, int priority,
                   const std::string& directory);

 private:
  // Set by init, read by the writer thread as well.
  CLOGMTLevel crit_;
  CLOGMTLevel error_;
  CLOGMTLevel warn_;
  CLOGMTLevel info_;
  CLOGMTLevel debug_;
  std::atomic<bool> running_{true};
  int console_threshold_ = 700;  // log4cpp::Priority::DEBUG
  boost::thread writer_;
};
