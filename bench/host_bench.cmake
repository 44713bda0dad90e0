# The host's connect-login-close load driver, the module it loads (an engine that takes every
# player at once) and its reference, a minimal Asio server.
add_executable(host_ref_server ${CMAKE_CURRENT_LIST_DIR}/host_ref_server.cpp)
target_link_libraries(host_ref_server PRIVATE Boost::system Threads::Threads)
add_library(host_bench_module SHARED ${CMAKE_CURRENT_LIST_DIR}/host_bench_module.cpp)
set_target_properties(host_bench_module PROPERTIES PREFIX "")
target_link_libraries(host_bench_module PRIVATE module_iface)
target_link_options(host_bench_module PRIVATE
  "-Wl,--version-script=${PROJECT_SOURCE_DIR}/server/games/game_brinemor/module.ld" "-Wl,--no-undefined")
brine_bench(host_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_bench.cpp LIBS test_support)
target_compile_definitions(host_bench PRIVATE GAME_HOST_BIN="$<TARGET_FILE:game_host>"
  MODULE_PATH="$<TARGET_FILE:host_bench_module>" HOST_REF_SERVER_BIN="$<TARGET_FILE:host_ref_server>")
add_dependencies(host_bench game_host host_bench_module host_ref_server)
