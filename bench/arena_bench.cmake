brine_bench(arena_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/arena_bench.cpp LIBS brinemor_core host_support test_support)
