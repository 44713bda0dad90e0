brine_bench(grade_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/grade_bench.cpp LIBS brinemor_core host_support test_support)
