// portico: the game's web service.
#include <cstdio>
#include <cstdlib>

#include "handler/login.h"
#include "handler/mod.h"
#include "startup.h"

int main() {
  portico::StartupHooks hooks;
  hooks.build_router = [] {
    portico::handler::ExternalHandlers external;
    external.check_login = portico::handler::handler_check_login;
    return portico::handler::build_router(external);
  };
  // The agent-server link installs its start here: hooks.start_agent_link = ...;
  int status = portico::run_service(hooks);
  std::fflush(nullptr);
  // Worker threads may sit in blocking calls; end without joining them.
  std::_Exit(status);
}
