// The main of every test program. A program holds the suites of one test folder; each
// ctest entry runs one suite of it, named by its source files:
//   <program> --suite_sources=tests/lobby/room_test.cpp,...  [--gtest_filter=...]
// runs the cases defined in those files (and, with a filter, only those it also matches).
//   <program> --suite_claims=<list>|<list>|...
// runs nothing and checks that every case of the program is defined in exactly one of the
// lists, so that the entries together run each case once.
#include <fnmatch.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

std::vector<std::string> split(std::string_view text, char by) {
  std::vector<std::string> parts;
  while (!text.empty()) {
    const auto end = text.find(by);
    if (end != 0) parts.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return parts;
}

// A case's file is the path its compiler saw: absolute in a unity unit, relative to the
// build folder otherwise. A listed source (relative to the checkout) names it by its tail.
bool defined_in(const char* file, const std::vector<std::string>& sources) {
  const std::string_view path(file);
  for (const auto& source : sources) {
    if (path == source) return true;
    if (path.size() > source.size() && path.ends_with(source) &&
        path[path.size() - source.size() - 1] == '/')
      return true;
  }
  return false;
}

// GoogleTest's filter form: positive patterns, then optionally '-' and negative ones.
bool matches_filter(const std::string& name, const std::string& filter) {
  const auto dash = filter.find('-');
  const auto any = [&](std::string_view patterns) {
    for (const auto& p : split(patterns, ':'))
      if (fnmatch(p.c_str(), name.c_str(), 0) == 0) return true;
    return false;
  };
  const std::string_view all(filter);
  const auto positive = all.substr(0, dash);
  if (!positive.empty() && !any(positive)) return false;
  return dash == std::string::npos || !any(all.substr(dash + 1));
}

template <class Visit>
void for_each_case(Visit visit) {
  const auto& unit = *testing::UnitTest::GetInstance();
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const auto& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const auto& info = *suite.GetTestInfo(t);
      visit(std::string(info.test_suite_name()) + "." + info.name(), info.file());
    }
  }
}

int check_claims(const std::string& claims) {
  std::vector<std::vector<std::string>> lists;
  for (const auto& list : split(claims, '|')) lists.push_back(split(list, ','));
  int faults = 0;
  int cases = 0;
  for_each_case([&](const std::string& name, const char* file) {
    ++cases;
    int owners = 0;
    for (const auto& list : lists) owners += defined_in(file, list) ? 1 : 0;
    if (owners != 1) {
      std::fprintf(stderr, "%s (%s) is run by %d entries\n", name.c_str(), file, owners);
      ++faults;
    }
  });
  std::printf("%d cases, %d not run exactly once\n", cases, faults);
  return faults == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    constexpr std::string_view kSources = "--suite_sources=";
    constexpr std::string_view kClaims = "--suite_claims=";
    const std::string_view arg(argv[i]);
    if (arg.starts_with(kClaims)) return check_claims(std::string(arg.substr(kClaims.size())));
    if (arg.starts_with(kSources)) {
      sources = split(arg.substr(kSources.size()), ',');
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (!sources.empty()) {
    const std::string asked = GTEST_FLAG_GET(filter);
    std::string filter;
    for_each_case([&](const std::string& name, const char* file) {
      if (!defined_in(file, sources) || !matches_filter(name, asked)) return;
      if (!filter.empty()) filter += ':';
      filter += name;
    });
    // No case selected: a pattern that matches none, so the run reports zero tests.
    GTEST_FLAG_SET(filter, filter.empty() ? std::string("-*") : filter);
  }
  return RUN_ALL_TESTS();
}
