/*
 * Loads the NickName attributes of an XML table into memory once and returns a function that deals
 * them out in row order, ignoring the robot id it is given.
 */
#include "host/robot_names.h"

#include <boost/make_shared.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <vector>

namespace host {

robot_namer robot_namer_from_table(const std::string& path) {
  namespace pt = boost::property_tree;
  auto names = boost::make_shared<std::vector<std::string>>();
  try {
    pt::ptree doc;
    pt::read_xml(path, doc);
    for (const auto& [tag, row] : doc.get_child("M_RobotNameCFG")) {
      if (tag != "Data") continue;
      const std::string name = row.get<std::string>("<xmlattr>.NickName", "");
      if (!name.empty()) names->push_back(name);
    }
  } catch (const pt::ptree_error&) {
    return {};
  }
  if (names->empty()) return {};
  // Copies of the returned function share this counter: with 3 names, successive calls use rows 0,
  // 1, 2, 0.
  auto next = boost::make_shared<std::size_t>(0);
  return [names, next](int64_t) { return (*names)[(*next)++ % names->size()]; };
}

}  // namespace host
