brine_bench(play_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/play_bench.cpp LIBS brinemor_core host_support test_support)
