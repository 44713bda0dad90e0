brine_bench(fish_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/fish_bench.cpp LIBS brinemor_core)
