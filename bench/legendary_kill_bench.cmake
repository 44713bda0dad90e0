brine_bench(legendary_kill_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/legendary_kill_bench.cpp LIBS brinemor_core host_support test_support)
