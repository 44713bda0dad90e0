brine_bench(dragon_kill_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/dragon_kill_bench.cpp LIBS brinemor_core host_support test_support)
