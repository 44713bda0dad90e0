brine_bench(hit_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/hit_bench.cpp LIBS brinemor_core host_support test_support)
