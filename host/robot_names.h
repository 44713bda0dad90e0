// robot_names: the nicknames game_host gives the table robots it makes, from the shipped
// robot-name table (M_RobotNameCFG, the table the rank robots draw their names from), in
// row order and round again. Host's thread only.
#pragma once

#include <boost/function.hpp>

#include <cstdint>
#include <string>

namespace host {

// The robot-name table in the tables' folder, as seen from the host's working folder.
inline constexpr const char* kRobotNameTable = "../Config/M_RobotNameCFG.xml";

// The name of a new robot host player by its id.
using robot_namer = boost::function<std::string(int64_t robot_id)>;

// The "NickName" of every row of the table at `path` in turn, one per robot; empty when
// the file cannot be read or names no robot.
robot_namer robot_namer_from_table(const std::string& path);

}  // namespace host
