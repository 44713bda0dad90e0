# Precompiled headers: what nearly every unit of one family includes, parsed once per
# family instead of once per unit. A family's test programs reuse one header built by a
# small target of their own (same flags), so ninety test programs parse GoogleTest, the
# protocol and the module's headers once.
#
# brine_pch(<target> <family>) gives <target> the family's header; a family is one of
#   module       the game module's own sources
#   module_test  test programs that link the module
#   web          the web service's and the agent protocol's sources
#   web_test     test programs that link the web service
#   test         the other test programs (GoogleTest and the standard library only)
#   module_bench benchmark programs that link the module
# BRINE_PCH=OFF builds without them (to check that every unit includes what it uses).
option(BRINE_PCH "Precompile the headers every unit of a family includes" ON)

set(BRINE_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring> <functional>
  <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view> <thread>
  <unordered_map> <utility> <vector>)

set(BRINE_PCH_module ${BRINE_PCH_STD}
  <boost/shared_ptr.hpp> <boost/make_shared.hpp> <boost/function.hpp> <boost/atomic.hpp>
  <google/protobuf/message.h>
  [["sshare/frame/enable_singleton.h"]] [["sshare/frame/enable_obj_pool.h"]] [["sshare/frame/logger.h"]]
  [["sshare/db/bson_doc.h"]] [["sshare/db/field.h"]] [["sshare/db/db_base.h"]] [["sshare/db/game_object.h"]]
  [["sshare/db/db_queue.h"]] [["sshare/db/db_log.h"]] [["sshare/module/game_sys_base.h"]]
  [["sshare/module/game_interfaces.h"]] [["sshare/tables/xml_table.h"]])

set(BRINE_PCH_module_test ${BRINE_PCH_module}
  <gtest/gtest.h> <gmock/gmock.h> <filesystem> <fstream>
  [["fish_def.pb.h"]] [["fish_logic.pb.h"]] [["fish_protocol.pb.h"]]
  [["game_brinemor/player/logic_player.h"]] [["game_brinemor/lobby/logic_lobby.h"]] [["host/host_support.h"]])

set(BRINE_PCH_web ${BRINE_PCH_STD}
  <boost/asio/awaitable.hpp> <boost/asio/co_spawn.hpp> <boost/asio/io_context.hpp>
  <boost/asio/use_awaitable.hpp> <boost/asio/thread_pool.hpp> <boost/asio/steady_timer.hpp>
  <boost/asio/redirect_error.hpp> <boost/asio/ip/tcp.hpp> <boost/asio/post.hpp>
  <spdlog/spdlog.h> <fmt/format.h>)

set(BRINE_PCH_web_test ${BRINE_PCH_web} <gtest/gtest.h> <gmock/gmock.h> <filesystem> <fstream>)

set(BRINE_PCH_test ${BRINE_PCH_STD} <gtest/gtest.h> <gmock/gmock.h> <filesystem> <fstream>)

set(BRINE_PCH_module_bench ${BRINE_PCH_module}
  <benchmark/benchmark.h> <filesystem>
  [["fish_def.pb.h"]] [["fish_logic.pb.h"]] [["fish_protocol.pb.h"]]
  [["game_brinemor/player/logic_player.h"]] [["game_brinemor/lobby/logic_lobby.h"]] [["host/host_support.h"]])

# The libraries a family's header needs (its include folders and definitions).
set(BRINE_PCH_LIBS_module_test brinemor_core host_support GTest::gtest GTest::gmock)
set(BRINE_PCH_LIBS_web_test portico_core GTest::gtest GTest::gmock)
set(BRINE_PCH_LIBS_test GTest::gtest GTest::gmock)
set(BRINE_PCH_LIBS_module_bench brinemor_core host_support benchmark::benchmark)

function(brine_pch target family)
  if(BRINE_PCH)
    target_precompile_headers(${target} PRIVATE ${BRINE_PCH_${family}})
  endif()
endfunction()

# brine_test_pch(<family>): the target whose header the family's programs (tests or
# benchmarks) reuse. It is a program like them (position-independent executable code) and
# links what each of them links, so that the flags agree.
function(brine_test_pch family)
  if(NOT BRINE_PCH)
    return()
  endif()
  set(stub ${PROJECT_BINARY_DIR}/pch/${family}_pch.cpp)
  file(CONFIGURE OUTPUT ${stub} CONTENT "// Builds the precompiled header of the ${family} programs.\nint main() { return 0; }\n")
  add_executable(${family}_pch ${stub})
  if(family MATCHES "test$")
    brine_test_code(${family}_pch)
  elseif(family MATCHES "bench$")
    target_compile_options(${family}_pch PRIVATE ${BRINE_BENCH_DEBUG})
  endif()
  target_link_libraries(${family}_pch PRIVATE ${BRINE_PCH_LIBS_${family}} test_support)
  set_target_properties(${family}_pch PROPERTIES UNITY_BUILD OFF)
  target_precompile_headers(${family}_pch PRIVATE ${BRINE_PCH_${family}})
endfunction()
