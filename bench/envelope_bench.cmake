brine_bench(envelope_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/envelope_bench.cpp LIBS brinemor_core host_support test_support)
