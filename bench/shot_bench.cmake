brine_bench(shot_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/shot_bench.cpp LIBS brinemor_core host_support test_support)
