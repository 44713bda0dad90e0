// What the state check shows of the red envelopes: the map's gear and progress per room
// and the manager's list of its envelope rooms.
#include "game_brinemor/systems/red_envelope/red_envelope_mgr.h"

#include <cstddef>

#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/sys_player.h"
#include "game_brinemor/tables/fish_roomcfg.h"

namespace {
constexpr int32_t kFirstGear = 1;
constexpr int32_t kFinishedGear = 0;
}  // namespace

int32_t RedEnvelopeMap::getGear(uint8_t room) {
  // The gear is shown as 0..255 whatever the signed byte holds.
  if (boost::shared_ptr<RedEnvelopeItem> item = find(room))
    return static_cast<uint8_t>(item->get_int(RedEnvelopeItem::geer));
  setGear(room, kFirstGear);
  return kFirstGear;
}

int32_t RedEnvelopeMap::getAcc(uint8_t room) const {
  const boost::shared_ptr<RedEnvelopeItem> item = find(room);
  return item ? static_cast<int32_t>(item->get_int(RedEnvelopeItem::acc)) : 0;
}

void RedEnvelopeMap::setGear(uint8_t room, int32_t gear) {
  boost::shared_ptr<RedEnvelopeItem> item = find(room);
  if (!item) {
    item = boost::static_pointer_cast<RedEnvelopeItem>(create_game_object(room));
    if (!item || !add_obj(item)) return;
  }
  item->set_int(RedEnvelopeItem::geer, gear);
  item->set_int(RedEnvelopeItem::acc, 0);
}

void RedEnvelopeMgr::takeEnvelopeRooms() {
  envelopeRooms.clear();
  for (const auto& [id, row] : Fish_RoomCFG::instance()->getMapData())
    if (row.mRedPackage != 0) envelopeRooms.insert(static_cast<uint8_t>(id));
}

RedEnvelopeMap* RedEnvelopeMgr::envelopeMap() {
  if (field_count() <= redpacketCheck) return nullptr;
  return dynamic_cast<RedEnvelopeMap*>(fish_space::field_container(field(redpacketCheck)));
}

int RedEnvelopeMgr::fillRedEnvelopeInfo(std::vector<envelope_info>& out) {
  RedEnvelopeMap* map = envelopeMap();
  if (!sys_player(*this) || !map) return 2;
  for (uint8_t room : envelopeRooms) {
    const Fish_RoomCFGData* row = Fish_RoomCFG::instance()->getData(room);
    const std::size_t gears = row ? row->mRedQuantity.size() : 0;
    const int32_t gear = map->getGear(room);
    if (static_cast<std::size_t>(gear) > gears) {
      map->setGear(room, kFinishedGear);
      field(redpacketCheck).set_changed(true);
    }
  }
  for (uint8_t room : envelopeRooms) out.push_back({room, map->getGear(room), map->getAcc(room)});
  return 1;
}
