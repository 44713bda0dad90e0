// portico: the game's web service.
#include <cstdio>
#include <cstdlib>

#include "handler/mod.h"
#include "startup.h"

int main() {
  portico::StartupHooks hooks;
  hooks.build_router = [] { return portico::handler::build_router(); };
  // The agent-server link installs its start here: hooks.start_agent_link = ...;
  int status = portico::run_service(hooks);
  std::fflush(nullptr);
  // Worker threads may sit in blocking calls; end without joining them.
  std::_Exit(status);
}
