// Declarations of a game system without behaviour of its own: the bare class with its
// type id and the default hooks of game_sys_base. A system with behaviour declares its
// class in its header in place of the macro line.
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
