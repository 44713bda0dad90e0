#include "grade_rooms_fixture.h"

#include "services.h"

namespace grade_rooms_test {

void GradeRoomsTest::SetUpTestSuite() {
  module_test::ModuleWorld::get(testsupport::source_dir() + "/tests/fixtures/grade_rooms/");
}

void GradeRoomsTest::SetUp() {
  SeatingTest::SetUp();
  lobby->bind_rooms();
}

}  // namespace grade_rooms_test
