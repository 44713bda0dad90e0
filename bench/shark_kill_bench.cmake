brine_bench(shark_kill_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/shark_kill_bench.cpp LIBS brinemor_core host_support test_support)
