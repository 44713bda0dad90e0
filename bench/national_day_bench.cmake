# The national-day activity's hot paths: one shot through NationalDayActivitySys with 1,000
# cached records (against the same shot under the second activity id, whose earnings stop at
# the first test) and one heartbeat over 10,000 cached records (against a walk of a map of as
# many entries).
brine_bench(national_day_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/national_day_bench.cpp LIBS brinemor_core host_support test_support)
