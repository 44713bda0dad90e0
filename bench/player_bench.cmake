brine_bench(player_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_bench.cpp LIBS brinemor_core host_support)
