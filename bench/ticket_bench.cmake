brine_bench(ticket_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ticket_bench.cpp LIBS brinemor_core host_support test_support)
