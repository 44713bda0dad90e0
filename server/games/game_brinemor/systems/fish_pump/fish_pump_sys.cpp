/*
 * Routes each statistics event to one writer, chosen by the int that opens the event's buffer.
 * Start-up fills a map from a fixed list of kinds and factories, so the writers are built once and
 * shared by later events. For each event the buffer is rewound, its kind is read, and the same
 * buffer, now placed just after the kind, goes to the writer found.
 */
#include "game_brinemor/systems/fish_pump/fish_pump_sys.h"

#include <boost/make_shared.hpp>

#include "game_brinemor/systems/fish_pump/stat_new_player_guide.h"
#include "game_brinemor/systems/fish_pump/stat_writers.h"
#include "sshare/frame/event_manager.h"

namespace {

template <class W>
boost::shared_ptr<StatBase> make_writer() {
  return boost::make_shared<W>();
}

// One line per stat kind that has a writer, in the order init fills the table. Kinds 45
// (the matches) and 47 (the grade rooms' points) have none.
struct writer_row {
  int kind;
  boost::shared_ptr<StatBase> (*make)();
};
constexpr writer_row kWriters[] = {
    {StatTorpedo::kKind, make_writer<StatTorpedo>},
    {StatDragonPalace::kKind, make_writer<StatDragonPalace>},
    {StatLegendaryPalace::kKind, make_writer<StatLegendaryPalace>},
    {StatTreasureHunt::kKind, make_writer<StatTreasureHunt>},
    {StatNewPlayerGuide::kKind, make_writer<StatNewPlayerGuide>},
    {StatKillCrab::kKind, make_writer<StatKillCrab>},
    {StatActivityLottery::kKind, make_writer<StatActivityLottery>},
    {StatActivityExchange::kKind, make_writer<StatActivityExchange>},
    {StatRoomPlayer::kKind, make_writer<StatRoomPlayer>},
    {StatFirstEnterRoom::kKind, make_writer<StatFirstEnterRoom>},
};

}  // namespace

void FishPumpSys::init() {
  (void)subscriptions_.add(play::subscribe<&FishPumpSys::on_statistics>(this));
  // Assignment by kind means that a second row with the same kind would replace the first writer,
  // not run beside it.
  for (const writer_row& row : kWriters) writers_[row.kind] = row.make();
}

void FishPumpSys::on_statistics(play::statistics& record) {
  // The kind is read from the current position, so the buffer must be back at its start; otherwise
  // a later int would pick the writer.
  record.buffer.rewind();
  onStatEvent(&record.buffer, nullptr, record.a, record.b, record.c);
}

void FishPumpSys::onStatEvent(CMemoryBuffer* payload, CEvent* event, void* argA, void* argB, void* argC) {
  if (!payload) return;
  const auto found = writers_.find(payload->readInt());
  if (found == writers_.end()) return;
  (void)found->second->write(payload, event, argA, argB, argC);
}
