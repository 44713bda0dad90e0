/*
 * Prepares a directory of service configuration, runs the portico program in it and reads back
 * what it printed and logged. The ServiceDir constructor writes the generated TOML and XML texts,
 * and a test can replace or remove those files before the start. The calls have an order: build a
 * ServiceDir, pass it to start_portico, then ask listening_port, which relies on the output path
 * stored by start_portico. log_messages looks in the logs folder of the same directory.
 */
#include "web_fixtures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace webtest {
namespace fs = std::filesystem;

namespace {

const char* kChannelAttrsTail =
    R"( IsPayWeb="1" ShowUI="0" Desc="d" Name="n" VersionName="1.0" VersionCode="10" Path="p" )"
    R"(Platform="android" PackageName="pkg" Logo="l" EnableSplash="true" EnableRealName="0" )"
    R"(Info="i" ChargingCharge="0" Company="c" ExchangeLimit="0" RankShow="1")";

const char* kRechangeAttrs[] = {
    "Name", "Desc", "ActivityId", "Icon", "StartTime", "EndTime", "Group", "needlevel",
    "NeedVIP", "Type", "Price", "DiamondPrice", "NeedLevel", "FirstGold", "FirstTicket",
    "VIPExp", "Index", "LastGift", "NextGift", "ShopType", "CumulativeRecharge", "ItemID",
    "ItemCount", "Count", "DailyGiftPackage", "TimeLimit", "Category", "BuffID", "RebateValue",
    "HotIcon", "PackageProbability", "Originalprice", "GOLDOriginalprice",
    "DiamondsOriginalprice", "GiftCeiling", "LowerGiftLimit", "HighestGain", "TipsDisplay"};

// XML names are case-sensitive, so needlevel and NeedLevel are two attributes: the first gets 0
// like NeedVIP, the second 6. rechange_row(1, "13") thus gives ID 1 and Type 13.
std::string rechange_row(int id, const std::string& type) {
  std::string row = "  <Data ID=\"" + std::to_string(id) + "\"";
  for (const char* a : kRechangeAttrs) {
    std::string v = std::string(a) == "Type" ? type
                    : (std::string(a) == "needlevel" || std::string(a) == "NeedVIP") ? "0"
                                                                                       : "6";
    row += std::string(" ") + a + "=\"" + v + "\"";
  }
  return row + "/>\n";
}

// On entry i must index the opening quote, which the loop's first ++i skips; on a terminated
// string it ends at the closing quote.
std::string json_unquote(const std::string& s, std::size_t& i) {
  std::string out;
  for (++i; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] != '\\') {
      out.push_back(s[i]);
      continue;
    }
    char c = s[++i];
    switch (c) {
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case 'u': out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 4), nullptr, 16))); i += 4; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string channel_xml() {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root>\n";
  for (const char* id : {"5", "7", "7", "12"})
    out += std::string("  <Data ID=\"") + id + "\"" + kChannelAttrsTail + "/>\n";
  return out + "</Root>\n";
}

std::string rechange_xml() {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root>\n" + rechange_row(1, "13") +
         rechange_row(2, "1") + "</Root>\n";
}

std::string app_toml(int listen_port, const std::string& mongo_uri) {
  return "listen = \"127.0.0.1:" + std::to_string(listen_port) +
         "\"\n"
         "userdb_uri = \"server=127.0.0.1,1;user id=sa;password=Secret-user-1;database=UserDB\"\n"
         "gamedb_uri = \"server=127.0.0.1,1;user id=sa;password=Secret-game-1;database=GameDB\"\n"
         "mongodb_uri = \"" + mongo_uri + "\"\n"
         "proto_type = \"tcp\"\n"
         "agent_server = \"127.0.0.1:1\"\n"
         "gate_max_player = 300\n"
         "monitor_server = \"http://127.0.0.1:1\"\n";
}

// The webtest:: prefix is needed because the member app_toml() hides the free function here. The
// default text opens no table, so keys in extra land at top level too.
ServiceDir::ServiceDir(int listen_port, const std::string& mongo_uri, const std::string& extra)
    : app_toml_(webtest::app_toml(listen_port, mongo_uri) + extra) {
  write("app.toml", app_toml_);
  write("config.js", kConfigJs);
  write("M_ChannelCFG.xml", channel_xml());
  write("M_RechangeCFG.xml", rechange_xml());
}

void ServiceDir::write(const std::string& name, const std::string& text) {
  std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
  out << text;
}

// remove_all accepts a missing file and deletes a directory with its contents; an empty name means
// the whole working directory.
void ServiceDir::remove(const std::string& name) { fs::remove_all(path(name)); }

std::string ServiceDir::path(const std::string& name) const {
  return name.empty() ? dir_.path() : dir_.path() + "/" + name;
}

std::string portico_binary() { return testsupport::binary_dir() + "/src/portico"; }

void start_portico(Portico& p, const ServiceDir& dir) {
  p.stdout_path = dir.path("stdout.txt");
  p.process.start({portico_binary()}, p.stdout_path, dir.path());
}

int listening_port(Portico& p) {
  return testsupport::announced_port(p.process, p.stdout_path, "portico: listening on ");
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> log_messages(const std::string& dir) {
  std::vector<std::string> out;
  if (!fs::exists(dir + "/logs")) return out;
  for (const auto& entry : fs::directory_iterator(dir + "/logs")) {
    if (entry.path().filename().string().rfind("portico.log.", 0) != 0) continue;
    std::istringstream in(read_file(entry.path().string()));
    for (std::string line; std::getline(in, line);) {
      auto at = line.find("\"message\":");
      if (at == std::string::npos) continue;
      // The key with its quotes and colon is 10 characters, so i lands on the value's opening
      // quote, provided no space follows the colon.
      std::size_t i = at + 10;
      out.push_back(json_unquote(line, i));
    }
  }
  return out;
}

}  // namespace webtest
