#include "game_brinemor/systems/fish_pump/fish_pump_sys.h"

#include <boost/make_shared.hpp>

#include "game_brinemor/systems/fish_pump/stat_new_player_guide.h"
#include "sshare/frame/event_manager.h"

namespace {

template <class W>
boost::shared_ptr<StatBase> make_writer() {
  return boost::make_shared<W>();
}

// One line per stat kind that has a writer.
struct writer_row {
  int kind;
  boost::shared_ptr<StatBase> (*make)();
};
constexpr writer_row kWriters[] = {
    {StatNewPlayerGuide::kKind, make_writer<StatNewPlayerGuide>},
};

}  // namespace

void FishPumpSys::init() {
  (void)subscriptions_.add(play::subscribe<&FishPumpSys::on_statistics>(this));
  for (const writer_row& row : kWriters) writers_[row.kind] = row.make();
}

void FishPumpSys::on_statistics(play::statistics& record) {
  record.buffer.rewind();
  onStatEvent(&record.buffer, nullptr, record.a, record.b, record.c);
}

void FishPumpSys::onStatEvent(CMemoryBuffer* payload, CEvent* event, void* argA, void* argB, void* argC) {
  if (!payload) return;
  const auto found = writers_.find(payload->readInt());
  if (found == writers_.end()) return;
  (void)found->second->write(payload, event, argA, argB, argC);
}
