// The module's floors: every include of a module source names a header of its own
// folder or of a folder below it in the folder order of docs/layout.md, unless the
// layout lists it among the includes that still climb (a list that only shrinks: a listed
// include that no longer climbs is reported too), and the shared fish routes include
// nothing of the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "services.h"

namespace floor_plan_test {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The folders of the "## Folder order" section, lowest first: one "N. `folder`" line each.
std::vector<std::string> folder_order(const std::string& layout) {
  std::vector<std::string> order;
  std::istringstream lines(layout);
  std::string line;
  bool in_section = false;
  const std::regex entry(R"(^\d+\. `([a-z_]+)`)");
  while (std::getline(lines, line)) {
    if (line.rfind("## ", 0) == 0) in_section = line == "## Folder order";
    std::smatch m;
    if (in_section && std::regex_search(line, m, entry)) order.push_back(m[1]);
  }
  return order;
}

// The includes of the "## Includes that still climb" section: one
// "- `<folder>/<file>` includes `<folder>/<header>`" line each, as (file, header).
using climb = std::pair<std::string, std::string>;
std::set<climb> listed_climbs(const std::string& layout) {
  std::set<climb> listed;
  std::istringstream lines(layout);
  std::string line;
  bool in_section = false;
  const std::regex entry(R"(^- `([^`]+)` includes `([^`]+)`)");
  while (std::getline(lines, line)) {
    if (line.rfind("## ", 0) == 0) in_section = line == "## Includes that still climb";
    std::smatch m;
    if (in_section && std::regex_search(line, m, entry)) listed.insert({m[1], m[2]});
  }
  return listed;
}

struct source_file {
  std::string folder;  // the module folder the file lives in
  std::string path;    // for the report
  std::string text;
};

// Every include that climbs and is not listed: "path:line: folder includes
// game_brinemor/<higher>/...", every folder that the order does not place, and every
// listed include that no longer climbs.
std::vector<std::string> floor_breaks(const std::vector<std::string>& order, const std::vector<source_file>& files,
                                      const std::set<climb>& listed = {}) {
  std::map<std::string, std::size_t> rank;
  for (std::size_t i = 0; i < order.size(); ++i) rank[order[i]] = i;
  std::vector<std::string> breaks;
  std::set<climb> still_climbing;
  const std::regex include(R"re(^\s*#\s*include\s*"game_brinemor/([a-z_]+)/([^"]+)")re");
  for (const source_file& file : files) {
    auto own = rank.find(file.folder);
    if (own == rank.end()) {
      breaks.push_back(file.path + ": folder " + file.folder + " has no place in the folder order");
      continue;
    }
    std::istringstream lines(file.text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      auto to = rank.find(m[1]);
      if (to != rank.end() && to->second <= own->second) continue;
      const climb found{file.path, m[1].str() + "/" + m[2].str()};
      if (listed.count(found)) {
        still_climbing.insert(found);
        continue;
      }
      breaks.push_back(file.path + ":" + std::to_string(number) + ": " + file.folder + " includes " +
                       "game_brinemor/" + m[1].str() + "/" + m[2].str());
    }
  }
  for (const climb& c : listed)
    if (!still_climbing.count(c))
      breaks.push_back(c.first + ": " + c.second + " is listed as climbing and no longer does");
  return breaks;
}

std::vector<source_file> module_sources(const fs::path& module) {
  std::vector<source_file> files;
  for (const auto& entry : fs::recursive_directory_iterator(module)) {
    const fs::path& path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".h" && path.extension() != ".cpp")) continue;
    const fs::path rel = fs::relative(path, module);
    if (rel.begin() == rel.end() || std::next(rel.begin()) == rel.end()) continue;  // the root's own files
    files.push_back({rel.begin()->string(), rel.string(), read_text(path)});
  }
  return files;
}

TEST(FloorPlan, TheCheckFindsAClimbingIncludeAndAnUnplacedFolder) {
  const std::vector<std::string> order{"tables", "fish", "lobby"};
  const std::vector<source_file> files{
      {"fish", "fish/a.cpp", "#include \"game_brinemor/tables/t.h\"\n#include \"game_brinemor/fish/f.h\"\n"},
      {"fish", "fish/b.h", "// x\n  #include \"game_brinemor/lobby/logic_lobby.h\"\n"},
      {"lobby", "lobby/c.cpp", "#include \"game_brinemor/fish/f.h\"\n#include \"game_brinemor/spawn/s.h\"\n"},
      {"spawn", "spawn/d.cpp", "#include \"game_brinemor/tables/t.h\"\n"},
  };
  EXPECT_EQ(floor_breaks(order, files),
            (std::vector<std::string>{"fish/b.h:2: fish includes game_brinemor/lobby/logic_lobby.h",
                                      "lobby/c.cpp:2: lobby includes game_brinemor/spawn/s.h",
                                      "spawn/d.cpp: folder spawn has no place in the folder order"}));
}

TEST(FloorPlan, AListedClimbPassesUntilItIsGone) {
  const std::vector<std::string> order{"tables", "fish", "lobby"};
  const std::string layout =
      "## Folder order\n\n1. `tables`\n\n## Includes that still climb\n\n"
      "- `fish/a.cpp` includes `lobby/logic_lobby.h`\n- `fish/b.cpp` includes `lobby/logic_room.h`\n\n## Next\n"
      "- `fish/c.cpp` includes `lobby/logic_table.h`\n";
  const std::set<climb> listed = listed_climbs(layout);
  ASSERT_EQ(listed, (std::set<climb>{{"fish/a.cpp", "lobby/logic_lobby.h"}, {"fish/b.cpp", "lobby/logic_room.h"}}));
  const std::vector<source_file> files{
      {"fish", "fish/a.cpp", "#include \"game_brinemor/lobby/logic_lobby.h\"\n#include \"game_brinemor/lobby/logic_room.h\"\n"},
      {"fish", "fish/b.cpp", "#include \"game_brinemor/tables/t.h\"\n"},
  };
  EXPECT_EQ(floor_breaks(order, files, listed),
            (std::vector<std::string>{"fish/a.cpp:2: fish includes game_brinemor/lobby/logic_room.h",
                                      "fish/b.cpp: lobby/logic_room.h is listed as climbing and no longer does"}));
}

TEST(FloorPlan, EveryModuleIncludeKeepsTheFolderOrder) {
  const fs::path root = testsupport::source_dir();
  const std::string layout = read_text(root / "docs/layout.md");
  const std::vector<std::string> order = folder_order(layout);
  ASSERT_FALSE(order.empty()) << "docs/layout.md has no \"## Folder order\" list";
  const std::vector<std::string> breaks =
      floor_breaks(order, module_sources(root / "server/games/game_brinemor"), listed_climbs(layout));
  std::string report;
  for (const std::string& line : breaks) report += line + "\n";
  EXPECT_TRUE(breaks.empty()) << breaks.size() << " includes break the folder order:\n" << report;
}

TEST(FloorPlan, TheSharedFishRoutesIncludeNothingOfTheGame) {
  const fs::path shared = fs::path(testsupport::source_dir()) / "share/common/fish";
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(shared)) {
    std::istringstream lines(read_text(entry.path()));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
      if (line.find("#include \"game_brinemor/") != std::string::npos)
        found.push_back(entry.path().filename().string() + ":" + std::to_string(number));
  }
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

}  // namespace
}  // namespace floor_plan_test
