brine_bench(fish_scene_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/fish_scene_bench.cpp LIBS brinemor_core)
