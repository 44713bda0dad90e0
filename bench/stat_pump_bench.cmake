brine_bench(stat_pump_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/stat_pump_bench.cpp LIBS brinemor_core host_support test_support)
