# The grand prix's payout: GrandPrixSys open (mirrors posted to a real Redis through the
# cache's writer) against closed.
brine_bench(grand_prix_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/grand_prix_bench.cpp LIBS brinemor_core host_support)
