// Shared set-up of the fish tests: the fixture folder, and the fixture fish and route
// tables loaded once into the process-wide tables.
#pragma once

#include <string>

namespace fish_test {

// tests/fixtures/fish/, with a trailing separator.
std::string fixtureRoot();
// Loads the fixture Fish_FishCFG, Fish_GeneratorCFG and route table into their
// singletons, once per process.
void loadFixtureTables();

}  // namespace fish_test
