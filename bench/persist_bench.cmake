brine_bench(persist_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/persist_bench.cpp LIBS brinemor_core test_support)
