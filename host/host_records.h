// Included by a test source that reads what the host stand-in records (host_player::sent,
// host_ehandler::table_batches and the other record lists): it turns the records on as
// the program starts. The program game_host never includes it, so it keeps none.
#pragma once

#include "host/host_support.h"

namespace host {
namespace {
[[maybe_unused]] const bool kRecordsKept = keep_records();
}  // namespace
}  // namespace host
