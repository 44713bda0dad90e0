# The play road's load driver (not a ctest): scripted clients against game_host with the
# module and against its reference, play_ref_server, a minimal server of the same framing.
add_executable(play_ref_server ${CMAKE_CURRENT_LIST_DIR}/play_ref_server.cpp)
target_link_libraries(play_ref_server PRIVATE fish_protocol Boost::system Threads::Threads)
brine_bench(play_load_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/play_load_bench.cpp LIBS test_support fish_protocol Boost::system)
target_compile_definitions(play_load_bench PRIVATE GAME_HOST_BIN="$<TARGET_FILE:game_host>"
  MODULE_PATH="$<TARGET_FILE:game_brinemor-gd>" PLAY_REF_SERVER_BIN="$<TARGET_FILE:play_ref_server>")
add_dependencies(play_load_bench game_host game_brinemor-gd play_ref_server)
