brine_bench(login_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/login_bench.cpp
            ${PROJECT_SOURCE_DIR}/tests/road/road_service.cpp ${PROJECT_SOURCE_DIR}/tests/web/web_fixtures.cpp
            LIBS portico_core test_support)
target_include_directories(login_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/road ${PROJECT_SOURCE_DIR}/tests/web)
add_dependencies(login_bench portico)
