brine_bench(lobby_tick_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/lobby_tick_bench.cpp LIBS brinemor_core host_support test_support)
