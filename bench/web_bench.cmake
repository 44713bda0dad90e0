brine_bench(web_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/web_bench.cpp
            ${PROJECT_SOURCE_DIR}/tests/web/web_fixtures.cpp
            LIBS portico_core test_support)
target_include_directories(web_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/web)
add_dependencies(web_bench portico)
