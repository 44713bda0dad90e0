brine_bench(robot_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/robot_bench.cpp LIBS brinemor_core)
