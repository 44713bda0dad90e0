brine_bench(hit_road_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/hit_road_bench.cpp LIBS brinemor_core host_support test_support)
