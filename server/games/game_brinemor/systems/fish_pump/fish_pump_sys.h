// FishPumpSys: the server-wide system of the statistics records (type id 9), created by
// GlobalSysMgr::init. Its init subscribes to the statistics event (10, play::statistics,
// the host's fires and the module's), whose buffer starts with a stat kind; each event goes
// to the writer of its kind, which queues the kind's records on the log database. Kinds
// without a writer are ignored. Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <map>

#include "game_brinemor/play/play_events.h"
#include "game_brinemor/base/game_system.h"

class CEvent;
class CMemoryBuffer;

// A writer of one stat kind. It keeps no state between calls and reads the payload from
// just after the kind; the three event arguments are the fire site's (a writer never keeps
// them).
class StatBase {
 public:
  virtual ~StatBase() = default;
  // The result is not read.
  virtual int write(CMemoryBuffer* payload, CEvent* event, void* argA, void* argB, void* argC) = 0;
};

class FishPumpSys : public game_sys_base {
  GAME_SYS_TYPE(9)

 public:
  // Subscribes to event 10 and fills the writer table. Run once, by GlobalSysMgr::init.
  void init() override;
  // The handler of event 10: the payload's first int picks the writer.
  void onStatEvent(CMemoryBuffer* payload, CEvent* event, void* argA, void* argB, void* argC);

 private:
  void on_statistics(play::statistics& record);

  std::map<int, boost::shared_ptr<StatBase>> writers_;
  play::subscriptions subscriptions_;
};
