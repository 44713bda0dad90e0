brine_bench(player_tick_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_tick_bench.cpp LIBS brinemor_core host_support)
