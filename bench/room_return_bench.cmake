# The return-to-player driver (not a ctest): scripted clients fire at random fish of every
# room a client enters on gold, each room on its own game_host over the default set.
brine_bench(room_return SOURCES ${CMAKE_CURRENT_LIST_DIR}/room_return.cpp
  LIBS test_support fish_protocol PkgConfig::MONGOC PkgConfig::TINYXML2)
target_compile_definitions(room_return PRIVATE GAME_HOST_BIN="$<TARGET_FILE:game_host>"
  MODULE_PATH="$<TARGET_FILE:game_brinemor-gd>")
add_dependencies(room_return game_host game_brinemor-gd)
