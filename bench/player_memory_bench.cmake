# What a logged-in player costs game_host's resident memory (not a ctest).
brine_bench(player_memory_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_memory_bench.cpp LIBS test_support)
target_compile_definitions(player_memory_bench PRIVATE GAME_HOST_BIN="$<TARGET_FILE:game_host>"
  MODULE_PATH="$<TARGET_FILE:game_brinemor-gd>")
# The host suites' resident-size reader.
target_include_directories(player_memory_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/host)
add_dependencies(player_memory_bench game_host game_brinemor-gd)
