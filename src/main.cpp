// portico: the game's web service.
#include <cstdio>
#include <cstdlib>

#include "gameNet/agent_link.h"
#include "handler/item_post.h"
#include "handler/login.h"
#include "handler/mod.h"
#include "handler/order_check.h"
#include "handler/pay_order.h"
#include "handler/pay_verify.h"
#include "startup.h"

// Hands the service its two hooks and returns its status to the system as the exit status.
int main() {
  portico::StartupHooks hooks;
  // The external handlers are filled in before build_router receives them; the work happens when
  // the hook is called, not here.
  hooks.build_router = [] {
    portico::handler::ExternalHandlers external;
    external.check_login = portico::handler::handler_check_login;
    external.payorder_check = portico::handler::handler_payorder_check;
    external.post_item = portico::handler::handler_post_item;
    external.payorder_verify = portico::handler::handler_payorder_verify;
    external.payorder = portico::handler::handler_payorder;
    return portico::handler::build_router(external);
  };
  hooks.start_agent_link = [](const std::string& agent_server) {
    portico::gameNet::start_agent_link(agent_server);
  };
  int status = portico::run_service(hooks);
  // A null argument flushes the open output streams, needed because _Exit may end the process
  // without writing out buffered text.
  std::fflush(nullptr);
  // Worker threads may sit in blocking calls; end without joining them.
  std::_Exit(status);
}
