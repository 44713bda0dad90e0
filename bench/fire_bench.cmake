brine_bench(fire_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/fire_bench.cpp LIBS brinemor_core host_support test_support)
