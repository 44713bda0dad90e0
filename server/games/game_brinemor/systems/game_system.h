// Declarations of a game system that has no behaviour of its own yet: the bare class
// with its type id and the default hooks of game_sys_base. A system's header replaces
// its macro line by the class once the system has behaviour.
#pragma once

#include "sshare/frame/enable_obj_pool.h"
#include "sshare/module/game_sys_base.h"

#define GAME_SYSTEM(name, id)         \
  class name : public game_sys_base { \
    GAME_SYS_TYPE(id)                 \
  };
// Per-player systems come from their class's pool; the two spellings keep each class's
// order of bases.
#define GAME_PLAYER_SYSTEM_SYS_FIRST(name, id)                     \
  class name : public game_sys_base, public EnableObjPool<name> { \
    GAME_SYS_TYPE(id)                                              \
  };
#define GAME_PLAYER_SYSTEM_POOL_FIRST(name, id)                    \
  class name : public EnableObjPool<name>, public game_sys_base { \
    GAME_SYS_TYPE(id)                                              \
  };
