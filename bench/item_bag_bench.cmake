brine_bench(item_bag_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/item_bag_bench.cpp LIBS brinemor_core host_support)
