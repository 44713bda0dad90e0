// Return to player, room by room, through game_host over the default set. For each room a
// client can enter on gold, and the chip palace on chips, one game_host (the shipped
// tables, its own MongoDB stand-in) seats scripted clients (four a table, eight by default,
// 40 in rooms 4, 6 and 8, 24 in rooms 9 and 10); each sets the middle rate of
// the room's list and fires at a random live fish of its table, shot after shot, for a set
// number of shots. Two kinds
// of client: seasoned ones, whose stored attributes give them the room's highest turret
// (no level-up, so no new-player pool), and new ones, who log in with the start gold and
// diamonds and level their turret up to it (each step grants the new-player pools). The rooms run
// side by side, each on its own hosts (at most twelve clients a host, whole tables each).
//
// A client reads its seat's gold every batch of shots; a batch's return is (gold paid +
// items' value) / gold fired, where gold paid is the batch's change of the seat's gold
// plus what it fired. The room's return is that over all batches, with a 95 % interval
// from the spread of the batch returns. The kinds' figures come from the kill messages
// (the fish-die broadcast's gold and items, the senior room's kill messages): shots aimed
// at the kind (less those that came after another seat's kill of the fish), kills, gold and
// items paid, return. Items are valued at the gold a client
// can exchange them for where the default set has such a road (kun coins in the kun
// shop's gold row, dimensity in the scale exchanges' mean gold), else at the least gold a
// client pays for them (by id, or a gold or diamond row of the shop); the table printed
// first says which. The chip palace's seat shows chips as its gold, and its shots and kills
// are chips: its return is in chips, its items valued at a chip's price.
//
// Usage: room_return [--quick] [--shots=N] [--clients=N] [--rooms=LIST] [--seasoned-only]
//                    [--host=PATH] [--module=PATH] [--config=DIR]
//   --quick: 150 shots a client, two clients, seasoned only (under a minute).
#include <tinyxml2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <mongoc/mongoc.h>

#include "fish_logic.pb.h"
#include "fish_monkey_palace.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"

namespace {

using namespace std::chrono_literals;
using testsupport::GameClient;

constexpr int kDefaultShots = 5000;
constexpr int kDefaultClients = 8;  // two tables of four
constexpr int kQuickShots = 150;
constexpr int kQuickClients = 2;
constexpr int kBatch = 50;
constexpr int kSceneEvery = 1;
// While no fish is in sight, the scene is asked again this often.
constexpr auto kEmptySeaWait = 100ms;
// The host's log drops what exceeds its writer's queue, and the pool's figures come from
// it: a host seats at most this many clients (each scene answer it logs a line a seat), and
// a room of more is played on as many hosts as it needs, side by side.
constexpr int kMostClientsPerHost = 12;
constexpr int kSeats = 4;  // a table's
constexpr int kSeasonedLevel = 30;
constexpr int64_t kStartGold = 200000000;
constexpr int64_t kStartDiamonds = 100000;
constexpr int kDiamondGold = 100;  // a diamond's "GoldValue"
constexpr const char* kGameDb = "room_return";
constexpr int kChipPalace = 4;
constexpr int kChipItem = 30;
constexpr int kDimensityItem = 28;
const std::vector<int> kRooms = {1, 2, 3, 4, 5, 6, 8, 9, 10};
// Rooms whose return lies near the bound, or whose draws spread it widely, seat more
// clients (ten tables of four in the rooms of ordinary kinds, six in the others), so that
// their interval narrows in the same time; --clients replaces it.
constexpr int kMostClients = 40;
constexpr int kMoreClients = 24;
const std::map<int, int> kRoomClients = {
    {4, kMostClients}, {6, kMostClients}, {8, kMostClients}, {9, kMoreClients}, {10, kMoreClients}};

// The programs and tables a run plays (--host, --module, --config change them, e.g. to
// those of another checkout for a figure before a change).
std::string g_host = GAME_HOST_BIN;
std::string g_module = MODULE_PATH;
std::string g_config = testsupport::source_dir() + "/data/Config";
std::string config_dir() { return g_config; }

// The rows of one table of the default set, each as its attributes.
using xml_row = std::map<std::string, std::string>;
std::vector<xml_row> rows_of(const std::string& table) {
  std::vector<xml_row> rows;
  tinyxml2::XMLDocument doc;
  if (doc.LoadFile((config_dir() + "/" + table + ".xml").c_str()) != tinyxml2::XML_SUCCESS) return rows;
  const tinyxml2::XMLElement* root = doc.RootElement();
  for (const tinyxml2::XMLElement* e = root ? root->FirstChildElement("Data") : nullptr; e;
       e = e->NextSiblingElement("Data")) {
    xml_row row;
    for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next()) row[a->Name()] = a->Value();
    rows.push_back(std::move(row));
  }
  return rows;
}
int int_of(const xml_row& row, const char* key) {
  const auto found = row.find(key);
  return found == row.end() ? 0 : std::atoi(found->second.c_str());
}
std::vector<int> list_of(const xml_row& row, const char* key) {
  std::vector<int> out;
  const auto found = row.find(key);
  if (found == row.end()) return out;
  std::stringstream in(found->second);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (!item.empty()) out.push_back(std::atoi(item.c_str()));
  }
  return out;
}

// Each item's value in gold and where it comes from.
struct item_value {
  double gold = 0;
  std::string source;
};
std::map<int, item_value> item_values() {
  std::map<int, item_value> values;
  auto offer = [&](int item, double gold, const std::string& source) {
    if (gold <= 0) return;
    auto found = values.find(item);
    if (found == values.end() || gold < found->second.gold) values[item] = {gold, source};
  };
  for (const xml_row& row : rows_of("M_ItemCFG")) offer(int_of(row, "ItemId"), int_of(row, "DiamondValue"), "by id");
  for (const xml_row& row : rows_of("Fish_ShopCFG")) {
    const int count = int_of(row, "ItemCount");
    if (count < 1) continue;
    const int type = int_of(row, "ConsumeType");
    const double price = int_of(row, "ConsumeCount") * (type == 2 ? kDiamondGold : type == 1 ? 1 : 0);
    offer(int_of(row, "ItemID"), price / count, "shop row " + std::to_string(int_of(row, "ShopID")));
  }
  values[1] = {1, "gold"};
  // Exchange roads, which replace the prices.
  for (const xml_row& row : rows_of("Fish_JuKunShopCFG")) {
    if (int_of(row, "ShopItem") == 1 && int_of(row, "NeedKunCoin") > 0)
      values[93] = {static_cast<double>(int_of(row, "ShopNumber")) / int_of(row, "NeedKunCoin"),
                    "kun shop row " + std::to_string(int_of(row, "ID"))};
  }
  double best = 0;
  std::string best_row;
  for (const xml_row& row : rows_of("Fish_SquamaExchangeCFG")) {
    const std::vector<int> items = list_of(row, "RewardList"), counts = list_of(row, "RewardCount"),
                           rates = list_of(row, "Rate");
    double weights = 0, paid = 0;
    for (std::size_t k = 0; k < items.size() && k < counts.size() && k < rates.size(); ++k) {
      weights += rates[k];
      const auto v = values.find(items[k]);
      paid += rates[k] * counts[k] * (v == values.end() ? 0 : v->second.gold);
    }
    const int price = int_of(row, "Price");
    if (weights > 0 && price > 0 && paid / weights / price > best) {
      best = paid / weights / price;
      best_row = "scale exchange row " + std::to_string(int_of(row, "ID"));
    }
  }
  if (best > 0) values[kDimensityItem] = {best, best_row};
  return values;
}

struct room_row {
  int id = 0;
  std::vector<int> rates;
  std::string name;
  int turret = 0;  // the highest turret level whose open rate the room seats
};
std::map<int, room_row> room_rows() {
  std::map<int, room_row> rooms;
  const std::vector<xml_row> levels = rows_of("Fish_TurretLevelCFG");
  for (const xml_row& row : rows_of("Fish_RoomCFG")) {
    room_row r;
    r.id = int_of(row, "RoomID");
    r.rates = list_of(row, "RateList");
    r.name = row.count("RoomName") ? row.at("RoomName") : "";
    for (const xml_row& level : levels) {
      const int open = int_of(level, "OpenRate");
      if (open >= int_of(row, "MinRate") && open <= int_of(row, "MaxRate")) r.turret = std::max(r.turret, int_of(level, "ID"));
    }
    rooms[r.id] = r;
  }
  return rooms;
}

// What a kind gave one client.
struct kind_tally {
  long long hits = 0;
  long long kills = 0;
  long long late = 0;        // of the hits, those on a fish another seat's kill was told of first
  long long pool_kills = 0;  // of the kills, those the abandoned-bullet pool paid for
  double gold = 0;
  double items = 0;
  // What the kills the odds made paid: the kills' mean pay times their number (a pool
  // kill pays as any other, only its price came from the pool).
  double odds_paid() const {
    return kills > 0 ? (gold + items) * static_cast<double>(kills - pool_kills) / static_cast<double>(kills) : 0;
  }
  double pool_paid() const { return kills > 0 ? (gold + items) - odds_paid() : 0; }
};

// What one client (or a room's clients together) gathered.
struct tally {
  long long shots = 0;
  long long blind = 0;  // shots with no fish in sight
  long long waits = 0;  // looks at an empty scene before a shot
  long long scene_lines = 0;   // the lines the host logs for the scene answers read (one a seat)
  long long scene_logged = 0;  // of them, the lines its log kept
  long long late = 0;   // hits on a fish another seat had killed
  double lost = 0;      // gold of the hits the host found no fish for (the pool's income), from its log
  double fired = 0;
  double paid = 0;   // gold, from the seat's gold
  double items = 0;  // items' value, from the kill messages
  std::vector<double> batches;  // each batch's return
  std::map<int, kind_tally> kinds;
  std::map<int, long long> received;  // item -> count
  std::string failure;

  void add(const tally& o) {
    shots += o.shots;
    blind += o.blind;
    waits += o.waits;
    scene_lines += o.scene_lines;
    scene_logged += o.scene_logged;
    late += o.late;
    lost += o.lost;
    fired += o.fired;
    paid += o.paid;
    items += o.items;
    batches.insert(batches.end(), o.batches.begin(), o.batches.end());
    for (const auto& [kind, k] : o.kinds) {
      kind_tally& mine = kinds[kind];
      mine.hits += k.hits;
      mine.kills += k.kills;
      mine.late += k.late;
      mine.pool_kills += k.pool_kills;
      mine.gold += k.gold;
      mine.items += k.items;
    }
    for (const auto& [item, count] : o.received) received[item] += count;
    if (failure.empty()) failure = o.failure;
  }
};

// Stores the seasoned player's host attributes (the top turret, a high level, gold) before
// his login.
bool store_seasoned(const std::string& address, int64_t id, int turret) {
  mongoc_client_t* client = mongoc_client_new(("mongodb://" + address + "/?serverSelectionTimeoutMS=3000").c_str());
  if (!client) return false;
  mongoc_collection_t* c = mongoc_client_get_collection(client, kGameDb, "host_player_attributes");
  bson_t doc;
  bson_init(&doc);
  BSON_APPEND_INT64(&doc, "_id", id);
  BSON_APPEND_INT64(&doc, "gold", kStartGold);
  BSON_APPEND_INT64(&doc, "diamond", kStartDiamonds);
  BSON_APPEND_INT64(&doc, "chip", kStartGold);
  BSON_APPEND_INT64(&doc, "turret_level", turret);
  BSON_APPEND_INT64(&doc, "player_level", kSeasonedLevel);
  const bool ok = mongoc_collection_insert_one(c, &doc, nullptr, nullptr, nullptr);
  bson_destroy(&doc);
  mongoc_collection_destroy(c);
  mongoc_client_destroy(client);
  return ok;
}

// The client's view of its table: the live fish and their kinds.
class player_run {
 public:
  // `unit`: the gold a unit of the seat's money is worth (1, or a chip's price), in which
  // the items are valued.
  player_run(GameClient& client, int32_t id, int rate, const std::map<int, item_value>& values, double unit,
             unsigned seed)
      : client_(client), id_(id), rate_(rate), values_(values), unit_(unit), draw_(seed) {}

  std::optional<int64_t> seat_gold(tally& t) {
    if (!client_.send_packet(fish_protocols::packetc2l_get_scene_info())) return std::nullopt;
    const auto scene = client_.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
    if (!scene) return std::nullopt;
    t.scene_lines += scene->scene_info().seat_info_size();
    // The scene's fish replace what the broadcasts told: fish that swam off are not told.
    kind_of_.clear();
    for (const auto& fish : scene->scene_info().fish_infos()) kind_of_.emplace(fish.id(), fish.fish_id());
    for (const auto& seat : scene->scene_info().seat_info()) {
      if (seat.player_id() == id_) return seat.player_gold();
    }
    return std::nullopt;
  }

  void play(int shots, tally& t) {
    std::optional<int64_t> gold = seat_gold(t);
    if (!gold) {
      t.failure = "no seat gold";
      return;
    }
    catch_up(t);
    int32_t bullet = 1;
    while (t.shots < shots) {
      const double fired_before = t.fired, items_before = t.items;
      for (int i = 0; i < kBatch && t.shots < shots; ++i) {
        if (!shoot(bullet++, t)) return;
      }
      std::this_thread::sleep_for(200ms);
      catch_up(t);
      const std::optional<int64_t> now = seat_gold(t);
      catch_up(t);
      if (!now) {
        t.failure = "no seat gold";
        return;
      }
      const double fired = t.fired - fired_before;
      const double paid = static_cast<double>(*now - *gold) + fired;
      t.paid += paid;
      if (fired > 0) t.batches.push_back((paid + t.items - items_before) / fired);
      gold = now;
    }
  }

 private:
  // Fish arrive mostly in generators' streams, which only the scene lists one by one, and
  // swim off untold: the scene is asked again before every shot (a hit on a fish that left
  // fills the abandoned-bullet pool and is lost to its kind), and until a fish is in sight.
  bool sight(tally& t) {
    if (++since_scene_ >= kSceneEvery) {
      since_scene_ = 0;
      if (!seat_gold(t)) return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (kind_of_.empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(kEmptySeaWait);
      if (!seat_gold(t)) return false;
      ++t.waits;
    }
    return true;
  }

  bool shoot(int32_t bullet, tally& t) {
    if (!sight(t)) {
      t.failure = "no scene";
      return false;
    }
    fish_protocols::packetc2l_manual_fire fire;
    fire.set_bullet_id(bullet);
    fire.set_bullet_angle(30);
    fire.set_bullet_rate(rate_);
    fire.set_room_rate(1);
    fire.set_bullet_power(1);
    if (!client_.send_packet(fire)) {
      t.failure = "send";
      return false;
    }
    const auto fired = client_.wait_packet<fish_protocols::packetl2c_bc_manual_fire>(5s);
    if (!fired) {
      t.failure = "no fire answer";
      return false;
    }
    catch_up(t);
    settle_pending(t);
    if (fired->result() != 1) {
      t.failure = "shot refused (" + std::to_string(fired->result()) + ")";
      return false;
    }
    ++t.shots;
    t.fired += rate_;
    if (kind_of_.empty()) {
      ++t.blind;
      return true;
    }
    auto it = kind_of_.begin();
    std::advance(it, std::uniform_int_distribution<std::size_t>(0, kind_of_.size() - 1)(draw_));
    ++t.kinds[it->second].hits;
    pending_ = {it->first, it->second, false};
    fish_protocols::packetc2l_hit_fish hit;
    hit.set_bullet_id(bullet);
    hit.set_fish_id(it->first);
    if (!client_.send_packet(hit)) {
      t.failure = "send";
      return false;
    }
    return true;
  }

  // The last hit's fish: when another seat's kill of it was told before this client's next
  // shot came back, the hit may have come too late (the host's log tells how many did).
  struct pending_hit {
    int32_t fish = 0;
    int32_t kind = 0;
    bool taken = false;
  };
  void settle_pending(tally& t) {
    if (pending_.fish != 0 && pending_.taken) {
      ++t.kinds[pending_.kind].late;
      ++t.late;
    }
    pending_ = {};
  }

  double value_of(int item) const {
    const auto found = values_.find(item);
    return found == values_.end() ? 0 : found->second.gold;
  }
  void got(int kind, int item, long long count, tally& t) {
    if (count <= 0) return;
    t.received[item] += count;
    const double v = value_of(item) * static_cast<double>(count) / unit_;
    t.items += v;
    t.kinds[kind].items += v;
  }

  void catch_up(tally& t) {
    const auto& frames = client_.skipped();
    for (; read_ < frames.size(); ++read_) {
      const GameClient::frame& f = frames[read_];
      if (f.packet_id == fish_protocols::e_mst_l2c_bc_create_fish) {
        fish_protocols::packetl2c_bc_create_fish created;
        if (created.ParseFromString(f.body)) kind_of_[created.fish_info().id()] = created.fish_info().fish_id();
      } else if (f.packet_id == fish_protocols::e_mst_l2c_bc_fish_die) {
        fish_protocols::packetl2c_bc_fish_die died;
        if (!died.ParseFromString(f.body)) continue;
        kind_of_.erase(died.fish_id());
        if (died.kill_id() != id_) {
          if (died.fish_id() == pending_.fish) pending_.taken = true;
          continue;
        }
        const int kind = died.fishcfgid();
        kind_tally& k = t.kinds[kind];
        ++k.kills;
        k.gold += died.score();
        // The kill's dimensity is both its own field and a row of the items shown; it is
        // paid once, so it is counted once, from the field.
        for (const auto& item : died.items()) {
          if (item.item_id() != 1 && item.item_id() != kDimensityItem) got(kind, item.item_id(), item.item_count(), t);
        }
        if (died.dimensity() > 0) got(kind, kDimensityItem, died.dimensity(), t);
        for (const auto& coin : died.legendarycoin()) {
          if (coin.playerid() == id_) got(kind, 93, coin.count(), t);
        }
      } else if (f.packet_id == fish_protocols::e_mst_l2c_bc_table_kill_monkey_fish) {
        fish_protocols::packetl2c_bc_table_kill_monkey_fish m;
        if (m.ParseFromString(f.body) && m.playerid() == id_) t.kinds[m.fishid()].gold += m.dropgold() + m.gainjackpot();
      } else if (f.packet_id == fish_protocols::e_mst_l2c_bc_table_kill_monkey) {
        fish_protocols::packetl2c_bc_table_kill_monkey m;
        if (!m.ParseFromString(f.body) || m.playerid() != id_) continue;
        t.kinds[703].gold += m.dropgold() + m.gainjackpot();
        for (const auto& item : m.gainitems()) got(703, item.item_id(), item.item_count(), t);
      }
    }
  }

  GameClient& client_;
  int32_t id_;
  int rate_;
  const std::map<int, item_value>& values_;
  double unit_;
  std::mt19937 draw_;
  std::map<int32_t, int32_t> kind_of_;
  std::size_t read_ = 0;
  int since_scene_ = 0;
  pending_hit pending_;
};

// The host logs each kill the abandoned-bullet pool paid for, with its kind, and each hit
// it found no fish for, which fills the pool, with its gold (the room's seats are all the
// run's clients; the bullets settled at a seat's exit, logged otherwise, come after play).
void count_pool(const std::string& info_log, tally& total) {
  std::ifstream in(info_log);
  const std::string kill = "废弹击杀鱼:", lost = "玩家废弹池增加 ", scene = "get_scene_info_result发送玩家<";
  for (std::string line; std::getline(in, line);) {
    if (line.find(scene) != std::string::npos) {
      ++total.scene_logged;
    } else if (const std::size_t at = line.find(kill); at != std::string::npos) {
      ++total.kinds[std::atoi(line.c_str() + at + kill.size())].pool_kills;
    } else if (const std::size_t from = line.find(lost); from != std::string::npos &&
                                                         line.find("\t当前 ", from) != std::string::npos) {
      total.lost += std::atof(line.c_str() + from + lost.size());
    }
  }
}

struct options {
  int shots = kDefaultShots;
  int clients = kDefaultClients;
  bool clients_given = false;  // --clients or --quick: every room seats `clients`
  std::vector<int> rooms = kRooms;
  bool new_players = true;
  int clients_of(int room) const {
    const auto found = kRoomClients.find(room);
    return clients_given || found == kRoomClients.end() ? clients : found->second;
  }
};

// What a unit of the room's money is worth in gold: a chip's price in the chip palace.
double money_unit(int room, const std::map<int, item_value>& values) {
  if (room != kChipPalace) return 1;
  const auto chip = values.find(kChipItem);
  return chip == values.end() ? 1 : chip->second.gold;
}

// Buys `count` chips for the chip palace by their id.
bool buy_chips(GameClient& client, int count) {
  fish_protocols::packetc2l_buy_item buy;
  buy.set_isshop(false);
  buy.set_shop_id(kChipItem);
  buy.set_shop_count(count);
  if (!client.send_packet(buy)) return false;
  const auto bought = client.wait_packet<fish_protocols::packetl2c_buy_item_result>();
  return bought && bought->result() == msg_type_def::e_rmt_success;
}

// One host of a room and `clients` clients of one kind; their tally together.
tally run_host(const room_row& room, bool seasoned, const options& o, const std::map<int, item_value>& values,
               int first_id, int clients) {
  tally total;
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  const std::string root = dir.path();
  std::filesystem::create_directories(root + "/host");
  std::filesystem::create_directory_symlink(config_dir(), root + "/Config");
  std::filesystem::create_symlink(std::filesystem::path(config_dir()).parent_path() / "host_texts.txt",
                                  root + "/host_texts.txt");
  {
    std::ofstream out(root + "/host/host.conf");
    out << "host_port=0\nheartbeat_ms=20\nlog_dir=" << root << "/host/logs\nmax_player=100\n"
        << "gamedb_url=" << mongo.host_port() << "\ngamedb_name=" << kGameDb << "\nstart_gold=" << kStartGold
        << "\nstart_diamonds=" << kStartDiamonds << "\n";
  }
  for (int c = 0; c < clients; ++c) {
    if (seasoned && !store_seasoned(mongo.host_port(), first_id + c, room.turret)) {
      total.failure = "attributes not stored";
      return total;
    }
  }
  testsupport::ChildProcess host;
  host.start({g_host, root + "/host/host.conf", g_module}, root + "/host.out", root + "/host");
  const int port = testsupport::announced_port(host, root + "/host.out", "game_host: listening on ");
  if (port == 0) {
    total.failure = "game_host did not serve";
    return total;
  }
  const int rate = room.rates.empty() ? 1 : room.rates[(room.rates.size() - 1) / 2];
  const double unit = money_unit(room.id, values);
  std::vector<tally> tallies(static_cast<std::size_t>(clients));
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      tally& t = tallies[static_cast<std::size_t>(c)];
      const int32_t id = first_id + c;
      GameClient client(port);
      if (client.login(id, "diver" + std::to_string(id)) != 1) {
        t.failure = "login";
        return;
      }
      if (!seasoned) {
        for (int step = 0; step < room.turret; ++step) {
          if (!client.send_packet(fish_protocols::packetc2l_turret_levelup())) break;
          const auto raised = client.wait_packet<fish_protocols::packetl2c_turret_levelup_result>();
          if (!raised || raised->result() != msg_type_def::e_rmt_success) break;
        }
        // A new player buys chips for his shots twice over.
        if (room.id == kChipPalace && !buy_chips(client, 2 * o.shots * rate)) {
          t.failure = "chips not bought";
          return;
        }
      }
      fish_protocols::packetc2l_enter_table enter;
      enter.set_roomid(room.id);
      if (!client.send_packet(enter)) return;
      const auto seated = client.wait_packet<fish_protocols::packetl2c_enter_table_result>();
      if (!seated || seated->result() != msg_type_def::e_rmt_success) {
        t.failure = "seat refused (" + std::to_string(seated ? seated->result() : -1) + ")";
        return;
      }
      fish_protocols::packetc2l_change_rate change;
      change.set_turret_rate(rate);
      if (!client.send_packet(change) || !client.wait_packet<fish_protocols::packetl2c_bc_change_rate>()) {
        t.failure = "rate refused";
        return;
      }
      player_run run(client, id, rate, values, unit, static_cast<unsigned>(id));
      run.play(o.shots, t);
    });
  }
  for (std::thread& t : threads) t.join();
  for (const tally& t : tallies) total.add(t);
  (void)host.stop(30s);
  count_pool(root + "/host/logs/game_host_Log4info.log", total);
  return total;
}

// One room's clients of one kind, on as many hosts as kMostClientsPerHost asks, each with
// its share of whole tables; their tally together.
tally run_room(const room_row& room, bool seasoned, const options& o, const std::map<int, item_value>& values,
               int first_id) {
  const int clients = o.clients_of(room.id);
  const int tables = (clients + kSeats - 1) / kSeats;
  const int tables_a_host = kMostClientsPerHost / kSeats;
  const int hosts = (tables + tables_a_host - 1) / tables_a_host;
  std::vector<int> shares;
  for (int h = 0, left = clients; h < hosts; ++h) {
    const int its_tables = tables / hosts + (h < tables % hosts ? 1 : 0);
    shares.push_back(std::min(left, its_tables * kSeats));
    left -= shares.back();
  }
  std::vector<tally> tallies(shares.size());
  std::vector<std::thread> threads;
  int id = first_id;
  for (std::size_t h = 0; h < shares.size(); ++h) {
    threads.emplace_back([&, h, id] { tallies[h] = run_host(room, seasoned, o, values, id, shares[h]); });
    id += shares[h];
  }
  for (std::thread& t : threads) t.join();
  tally total;
  for (const tally& t : tallies) total.add(t);
  return total;
}

struct interval {
  double mean = 0, low = 0, high = 0;
};
// The overall return, with a 95 % interval from the batches' spread.
interval return_of(const tally& t) {
  interval out;
  if (t.fired <= 0) return out;
  out.mean = (t.paid + t.items) / t.fired;
  const double n = static_cast<double>(t.batches.size());
  if (n < 2) return {out.mean, out.mean, out.mean};
  double sum = 0, squares = 0;
  for (double b : t.batches) {
    sum += b;
    squares += b * b;
  }
  const double var = (squares - sum * sum / n) / (n - 1);
  const double half = 1.96 * std::sqrt(std::max(0.0, var) / n);
  return {out.mean, out.mean - half, out.mean + half};
}

std::optional<options> parse(int argc, char** argv) {
  options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value_of = [&](const char* name) -> std::optional<std::string> {
      const std::string prefix = std::string(name) + "=";
      if (arg.rfind(prefix, 0) != 0) return std::nullopt;
      return arg.substr(prefix.size());
    };
    if (arg == "--quick") {
      o.shots = kQuickShots;
      o.clients = kQuickClients;
      o.clients_given = true;
      o.new_players = false;
    } else if (arg == "--seasoned-only") {
      o.new_players = false;
    } else if (auto v = value_of("--shots")) {
      o.shots = std::atoi(v->c_str());
      if (o.shots <= 0) return std::nullopt;
    } else if (auto v = value_of("--clients")) {
      o.clients = std::atoi(v->c_str());
      o.clients_given = true;
      if (o.clients <= 0 || o.clients > kMostClients) return std::nullopt;
    } else if (auto v = value_of("--host")) {
      g_host = *v;
    } else if (auto v = value_of("--module")) {
      g_module = *v;
    } else if (auto v = value_of("--config")) {
      g_config = *v;
    } else if (auto v = value_of("--rooms")) {
      o.rooms.clear();
      std::stringstream in(*v);
      std::string item;
      while (std::getline(in, item, ',')) o.rooms.push_back(std::atoi(item.c_str()));
      if (o.rooms.empty()) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<options> parsed = parse(argc, argv);
  if (!parsed) {
    std::fprintf(stderr,
                 "usage: %s [--quick] [--shots=N] [--clients=1..40] [--rooms=LIST] [--seasoned-only] [--host=PATH] "
                 "[--module=PATH] [--config=DIR]\n",
                 argv[0]);
    return 2;
  }
  const options& o = *parsed;
  mongoc_init();
  const std::map<int, item_value> values = item_values();
  const std::map<int, room_row> rooms = room_rows();

  struct job {
    int room;
    bool seasoned;
    tally result;
  };
  std::vector<job> jobs;
  for (int room : o.rooms) {
    if (!rooms.count(room)) continue;
    jobs.push_back({room, true, {}});
    if (o.new_players) jobs.push_back({room, false, {}});
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    threads.emplace_back([&, j] {
      jobs[j].result = run_room(rooms.at(jobs[j].room), jobs[j].seasoned, o, values, 700000 + static_cast<int>(j) * 100);
    });
  }
  for (std::thread& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::set<int> received;
  for (const job& j : jobs) {
    for (const auto& [item, count] : j.result.received) received.insert(item);
  }
  std::printf("%d clients a room (rooms 4, 6 and 8: %d; 9 and 10: %d), %d shots each at the middle rate of the room's list; %.0f s\n"
              "room 4, the chip palace, fires and pays chips: its gold columns are chips, its items valued at a\n"
              "chip's price\n",
              o.clients, o.clients_of(8), o.clients_of(9), o.shots, seconds);
  std::printf("items received, valued at:\n");
  for (int item : received) {
    const auto v = values.find(item);
    std::printf("  item %-5d %10.1f gold  (%s)\n", item, v == values.end() ? 0.0 : v->second.gold,
                v == values.end() ? "no value" : v->second.source.c_str());
  }
  std::printf("\n%-5s %-9s %5s %7s %7s %6s %6s %12s %12s %12s %7s %17s\n", "room", "players", "rate", "clients", "shots", "blind",
              "late", "gold fired", "gold paid", "items", "return", "95 % interval");
  for (const job& j : jobs) {
    const tally& t = j.result;
    const room_row& room = rooms.at(j.room);
    const int rate = room.rates.empty() ? 1 : room.rates[(room.rates.size() - 1) / 2];
    const interval r = return_of(t);
    std::printf("%-5d %-9s %5d %7d %7lld %6lld %6lld %12.0f %12.0f %12.0f %7.3f   [%6.3f, %6.3f]%s%s\n", j.room,
                j.seasoned ? "seasoned" : "new", rate, o.clients_of(j.room), t.shots, t.blind, t.late, t.fired, t.paid, t.items, r.mean,
                r.low, r.high, t.failure.empty() ? "" : "  stopped: ", t.failure.c_str());
  }
  std::printf("\nkinds with kills (seasoned players). A kind's hits are those sent at it, less its share of the hits\n"
              "the host found no fish for (the host's log counts them; shared out as the client's guesses of them).\n"
              "Its kills are split into those its odds made and those the abandoned-bullet pool paid for (the host's\n"
              "log names their kinds). Its return is what its odds kills paid (their count times the kind's mean pay\n"
              "a kill) over the gold of its hits. The pool's kills are paid for by the hits the host found no fish\n"
              "for: per room, the pool's row gives those hits, the pool's kills and what they paid.\n");
  std::printf("%-5s %-5s %8s %7s %7s %12s %12s %7s\n", "room", "kind", "hits", "kills", "pool", "gold", "items",
              "return");
  for (const job& j : jobs) {
    if (!j.seasoned) continue;
    const room_row& room = rooms.at(j.room);
    const int rate = room.rates.empty() ? 1 : room.rates[(room.rates.size() - 1) / 2];
    long long pool_kills = 0;
    double pool_paid = 0;
    // The client's guess of its late hits overshoots: the host's count of the hits it found
    // no fish for is shared out among the kinds in proportion to their guessed ones.
    const double lost_hits = j.result.lost / rate;
    const double late_share =
        j.result.late > 0 ? std::min(1.0, lost_hits / static_cast<double>(j.result.late)) : 0.0;
    for (const auto& [kind, k] : j.result.kinds) {
      if (k.kills == 0) continue;
      pool_kills += k.pool_kills;
      pool_paid += k.pool_paid();
      const double hits = static_cast<double>(k.hits) - static_cast<double>(k.late) * late_share;
      const double cost = hits * rate;
      std::printf("%-5d %-5d %8.0f %7lld %7lld %12.0f %12.0f %7.3f%s\n", j.room, kind, hits, k.kills, k.pool_kills,
                  k.gold, k.items, cost > 0 ? k.odds_paid() / cost : 0.0,
                  k.kills - k.pool_kills >= 100 ? "" : "  (few kills)");
    }
    const double lost = j.result.lost;
    std::printf("%-5d %-5s %8.0f %7lld %7lld %12.0f %12s %7.3f\n", j.room, "pool", lost / rate, pool_kills, pool_kills,
                pool_paid, "", lost > 0 ? pool_paid / lost : 0.0);
    // The pool's figures come from the host's log, which drops lines beyond its writer's
    // queue: its scene lines, whose number the clients know, show whether it kept them all.
    if (j.result.scene_logged < j.result.scene_lines) {
      std::printf("%-5d the host's log kept %lld of %lld scene lines: the pool's kills are short, the kinds' own returns "
                  "too high\n",
                  j.room, j.result.scene_logged, j.result.scene_lines);
    }
  }
  return 0;
}
