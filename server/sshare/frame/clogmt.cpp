/*
 * Turns a log call into an optional console line and a line in its level's daily file, with no
 * file work on the calling thread. A call reaches its log4cpp category only when taking() finds
 * that the line would be used; the category then calls DefAppender::doAppend, which queues a copy
 * of the event. The writer thread's run() drains the queues through flush_all and flush, and
 * BatchFileAppender joins each batch into as few writes as it can. Each queue allows one consumer
 * at a time, so the destructor joins the writer before it flushes on its own thread.
 */
#include "sshare/frame/clogmt.h"

#include <log4cpp/Category.hh>
#include <log4cpp/DailyRollingFileAppender.hh>
#include <log4cpp/Filter.hh>
#include <log4cpp/OstreamAppender.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/Priority.hh>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <iostream>
#include <iterator>
#include <vector>

namespace {

// init uses the category name twice: to create the category and to look it up again.
struct LevelFile {
  const char* category;
  const char* suffix;
  int priority;
};

// Order matters: init and flush_all walk crit, error, warn, info, debug.
constexpr LevelFile kLevels[] = {
    {"critCategory", "Log4crit.log", log4cpp::Priority::CRIT},
    {"errorCategory", "Log4error.log", log4cpp::Priority::ERROR},
    {"warnCategory", "Log4warn.log", log4cpp::Priority::WARN},
    {"infoCategory", "Log4info.log", log4cpp::Priority::INFO},
    {"debugCategory", "Log4debug.log", log4cpp::Priority::DEBUG},
};

constexpr mode_t kFileMode = 0644;

// Each call makes a new layout because the appender that receives it deletes it; one shared by
// file and console would be deleted twice.
log4cpp::PatternLayout* make_layout() {
  auto* layout = new log4cpp::PatternLayout();
  layout->setConversionPattern(DefAppender::kPattern);
  return layout;
}

// The level's category when its appender would write a line now, else null.
log4cpp::Category* taking(const CLOGMTLevel& level) {
  // The category is read before the appender, the reverse of the order in which init stores them,
  // so a thread that sees the category sees its appender too. Until init has run the category is
  // null and nothing is logged.
  log4cpp::Category* category = level.category.load(std::memory_order_acquire);
  const DefAppender* appender = level.appender.load(std::memory_order_acquire);
  if (!category || (appender && !appender->takes_events())) return nullptr;
  return category;
}

// The text is passed as a std::string, so a percent sign in it is not taken as a format.
void log_text(const CLOGMTLevel& level, log4cpp::Priority::Value priority, const std::string& text) {
  if (log4cpp::Category* category = taking(level)) category->log(priority, text);
}

void log_format(const CLOGMTLevel& level, log4cpp::Priority::Value priority, const char* fmt, va_list args) {
  // A null format logs nothing, whereas a null text given to crit() and its siblings logs an empty
  // line.
  if (!fmt) return;
  if (log4cpp::Category* category = taking(level)) category->logva(priority, fmt, args);
}

}  // namespace

class BatchFileAppender : public log4cpp::DailyRollingFileAppender {
 public:
  using log4cpp::DailyRollingFileAppender::DailyRollingFileAppender;

  // DefAppender's own layout (DefAppender::kPattern); its lines are then written without
  // the layout's stream.
  void use_default_layout() {
    log4cpp::DailyRollingFileAppender::setLayout(make_layout());
    default_layout_ = true;
  }
  void setLayout(log4cpp::Layout* layout) override {
    log4cpp::DailyRollingFileAppender::setLayout(layout);
    // Another layout may have any pattern, so lines go through its format() again.
    default_layout_ = false;
  }

  // Each event as doAppend would append it (threshold, filter, the roll-over when the
  // clock has passed into another day than the file's, layout), the formatted lines
  // gathered so that the file gets one write instead of one per line.
  void append_all(const std::vector<boost::shared_ptr<log4cpp::LoggingEvent>>& events) {
    std::string text;
    time_t last_second = -1;
    std::tm today{};
    bool known = false;
    for (const auto& event : events) {
      const log4cpp::Priority::Value threshold = getThreshold();
      // log4cpp's numbers grow as severity falls: a threshold of WARN (400) lets ERROR (300)
      // through and skips INFO (600). NOTSET means no threshold.
      if (threshold != log4cpp::Priority::NOTSET && event->priority > threshold) continue;
      log4cpp::Filter* filter = getFilter();
      if (filter && filter->decide(*event) == log4cpp::Filter::DENY) continue;
      const time_t now = std::time(nullptr);
      // The clock at the flush decides the day, not the event's own time: a line logged at
      // 23:59:59 and flushed at 00:00:02 goes into the new day's file. The conversion to local
      // time is repeated only when the second changes.
      if (now != last_second) {
        known = localtime_r(&now, &today) != nullptr;
        last_second = now;
      }
      if (known && (today.tm_mday != _logsTime.tm_mday || today.tm_mon != _logsTime.tm_mon ||
                    today.tm_year != _logsTime.tm_year)) {
        // The lines gathered so far belong in the old file, so they are written before rollOver
        // replaces it.
        write_text(text);
        text.clear();
        rollOver();
        // Without this the next event would differ from the old day again and roll the file once
        // more.
        _logsTime = today;
      }
      if (default_layout_)
        append_default_line(*event, text);
      else
        text += _getLayout().format(*event);
    }
    write_text(text);
  }

 private:
  // The line DefAppender::kPattern gives: the event's local time to the millisecond
  // ("%Y-%m-%d %H:%M:%S,mmm"), a comma, the priority's name, " > ", the message, "\n".
  void append_default_line(const log4cpp::LoggingEvent& event, std::string& text) {
    const time_t second = event.timeStamp.getSeconds();
    if (second != stamp_second_) {
      std::tm parts{};
      const bool known = localtime_r(&second, &parts) != nullptr;
      // If the conversion fails the length is 0 and the line begins with the milliseconds. The
      // normal text has 19 characters, well within stamp_.
      stamp_length_ = known ? std::strftime(stamp_, sizeof stamp_, "%Y-%m-%d %H:%M:%S", &parts) : 0;
      stamp_second_ = second;
    }
    // Three digits with leading zeros: 47 ms gives 0, 4 and 7, so ",047," follows the seconds.
    const int millis = event.timeStamp.getMilliSeconds();
    const char fraction[] = {',', static_cast<char>('0' + millis / 100 % 10), static_cast<char>('0' + millis / 10 % 10),
                             static_cast<char>('0' + millis % 10), ','};
    text.append(stamp_, stamp_length_);
    text.append(fraction, sizeof fraction);
    text += log4cpp::Priority::getPriorityName(event.priority);
    text += " > ";
    text += event.message;
    text += '\n';
  }

  // A write may take only part of the text, so the loop goes on from the first unwritten byte. An
  // interrupted call is repeated; after another error, or a write of nothing, the rest of the text
  // is dropped. Empty text makes no call.
  void write_text(const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = ::write(_fd, text.data() + written, text.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      written += static_cast<std::size_t>(n);
    }
  }

  bool default_layout_ = false;
  // The date and time text of stamp_second_, kept for the events of the same second.
  time_t stamp_second_ = -1;
  char stamp_[32] = {};
  std::size_t stamp_length_ = 0;
};

DefAppender::DefAppender(bool console, const std::string& fileName, const std::string& directory)
    : log4cpp::Appender("DefAppender") {
  // The directory must exist by now, which init sees to; true makes the file continue after its
  // earlier lines instead of being emptied.
  file_ = std::make_unique<BatchFileAppender>(
      "default", directory + "/" + fileName, kKeepDays, true, kFileMode);
  file_->use_default_layout();
  if (console) {
    console_ = std::make_unique<log4cpp::OstreamAppender>("console", &std::cout);
    console_->setLayout(make_layout());
  }
}

// Events still queued (logged after the writer's last flush) reach the file; the queue
// does not free what it holds.
DefAppender::~DefAppender() { flush(); }

void DefAppender::doAppend(const log4cpp::LoggingEvent& event) {
  // The console comes before the queue limit, so it still shows events that the file drops.
  if (console_) console_->doAppend(event);
  // The limit of 4000 lies far below the queue's 32767 slots, so with one producer the push below
  // finds room.
  if (pending_.read_available() >= kMaxPending) return;
  auto copy = boost::make_shared<log4cpp::LoggingEvent>(event.categoryName, event.message, event.ndc,
                                                        event.priority);
  // A new LoggingEvent is stamped with the time of its making; taking the original's time keeps
  // the file line equal to the console line.
  copy->timeStamp = event.timeStamp;
  pending_.push(copy);
}

void DefAppender::flush() {
  std::vector<boost::shared_ptr<log4cpp::LoggingEvent>> events;
  // Only an estimate: events queued while the loop below pops are taken in the same batch.
  events.reserve(pending_.read_available());
  boost::shared_ptr<log4cpp::LoggingEvent> event;
  while (pending_.pop(event)) {
    if (event) events.push_back(std::move(event));
  }
  if (!events.empty()) file_->append_all(events);
}

bool DefAppender::reopen() { return file_->reopen(); }
void DefAppender::close() { file_->close(); }
bool DefAppender::requiresLayout() const { return file_->requiresLayout(); }
// This and the other forwarding calls reach the file alone. The console keeps its own layout and
// ignores the threshold and filter set here, which are applied when the queue is flushed, not when
// an event is queued.
void DefAppender::setLayout(log4cpp::Layout* layout) { file_->setLayout(layout); }
void DefAppender::setThreshold(log4cpp::Priority::Value priority) { file_->setThreshold(priority); }
log4cpp::Priority::Value DefAppender::getThreshold() { return file_->getThreshold(); }
void DefAppender::setFilter(log4cpp::Filter* filter) { file_->setFilter(filter); }
log4cpp::Filter* DefAppender::getFilter() { return file_->getFilter(); }

// writer_ is the last member declared, so the levels and running_ are ready when the thread
// starts. Until init sets the appenders its passes find nothing to flush.
CLOGMT::CLOGMT() : writer_(&CLOGMT::run, this) {}

CLOGMT::~CLOGMT() {
  // Cleared before the interrupt, so that the pass the interrupt wakes reads it and becomes the
  // last one.
  running_ = false;
  writer_.interrupt();
  if (writer_.joinable()) writer_.join();
  // What was logged after the writer's last pass (stop ends it early) is written here, on
  // the only consumer left.
  flush_all();
}

void CLOGMT::init(const std::string& dir, const std::string& prefix) {
  boost::filesystem::create_directories(dir);
  for (const LevelFile& level : kLevels) {
    addCategory(prefix + "_" + level.suffix, level.category, level.priority, dir);
  }
  // Must keep the order of kLevels, since index i pairs a category with its level.
  CLOGMTLevel* targets[] = {&crit_, &error_, &warn_, &info_, &debug_};
  for (std::size_t i = 0; i < std::size(kLevels); ++i) {
    log4cpp::Category* category = log4cpp::Category::exists(kLevels[i].category);
    // Stored before the category, which taking() reads first. An appender of another type gives
    // null: taking() then sets no limit and flush_all skips the level.
    targets[i]->appender = category ? dynamic_cast<DefAppender*>(category->getAppender()) : nullptr;
    targets[i]->category = category;
  }
}

void CLOGMT::addCategory(const std::string& fileName, const std::string& categoryName, int priority,
                         const std::string& directory) {
  // With a threshold of 400, crit (200), error (300) and warn (400) get a console, info (600) and
  // debug (700) do not.
  auto* appender = new DefAppender(priority <= console_threshold_, fileName, directory);
  log4cpp::Category& category = log4cpp::Category::getInstance(categoryName);
  category.addAppender(appender);  // the category owns it
  category.setPriority(priority);
}

void CLOGMT::stop() { running_ = false; }

// Call it only from the queues' one consumer: the writer thread, or the destructor once that
// thread has been joined.
void CLOGMT::flush_all() {
  for (const CLOGMTLevel* level : {&crit_, &error_, &warn_, &info_, &debug_}) {
    if (DefAppender* appender = level->appender.load(std::memory_order_acquire)) appender->flush();
  }
}

void CLOGMT::run() {
  for (;;) {
    // Read before the flush: what was logged before stop() is then written by this pass.
    const bool last = !running_;
    flush_all();
    if (last) return;
    // The interruption only cuts the sleep short; whether the loop ends is decided by running_
    // alone.
    try {
      boost::this_thread::sleep_for(boost::chrono::milliseconds(kWriteIntervalMs));
    } catch (const boost::thread_interrupted&) {
      // The destructor asks for the last flush without waiting out the interval.
    }
  }
}

void CLOGMT::crit(const char* text) { log_text(crit_, log4cpp::Priority::CRIT, text ? text : ""); }
void CLOGMT::critStr(const std::string& text) { log_text(crit_, log4cpp::Priority::CRIT, text); }
void CLOGMT::error(const char* text) { log_text(error_, log4cpp::Priority::ERROR, text ? text : ""); }
void CLOGMT::errorStr(const std::string& text) { log_text(error_, log4cpp::Priority::ERROR, text); }
void CLOGMT::warn(const char* text) { log_text(warn_, log4cpp::Priority::WARN, text ? text : ""); }
void CLOGMT::warnStr(const std::string& text) { log_text(warn_, log4cpp::Priority::WARN, text); }
void CLOGMT::info(const char* text) { log_text(info_, log4cpp::Priority::INFO, text ? text : ""); }
void CLOGMT::infoStr(const std::string& text) { log_text(info_, log4cpp::Priority::INFO, text); }
void CLOGMT::debug(const char* text) { log_text(debug_, log4cpp::Priority::DEBUG, text ? text : ""); }
void CLOGMT::debugStr(const std::string& text) { log_text(debug_, log4cpp::Priority::DEBUG, text); }

// A variable argument list can't be passed on as it is, so each entry opens a va_list for
// log_format and closes it after the call.
#define BRINE_CLOGMT_FORMAT_ENTRY(name, category, priority) \
  void CLOGMT::name(const char* fmt, ...) {                 \
    va_list args;                                           \
    va_start(args, fmt);                                    \
    log_format(category, priority, fmt, args);              \
    va_end(args);                                           \
  }
// The level and the priority must belong together: the level selects the file, the priority is
// what the line shows.
BRINE_CLOGMT_FORMAT_ENTRY(critFmt, crit_, log4cpp::Priority::CRIT)
BRINE_CLOGMT_FORMAT_ENTRY(errorFmt, error_, log4cpp::Priority::ERROR)
BRINE_CLOGMT_FORMAT_ENTRY(warnFmt, warn_, log4cpp::Priority::WARN)
BRINE_CLOGMT_FORMAT_ENTRY(infoFmt, info_, log4cpp::Priority::INFO)
BRINE_CLOGMT_FORMAT_ENTRY(debugFmt, debug_, log4cpp::Priority::DEBUG)
#undef BRINE_CLOGMT_FORMAT_ENTRY

void CLOGMT::infoFmtV(const char* fmt, va_list args) { log_format(info_, log4cpp::Priority::INFO, fmt, args); }
