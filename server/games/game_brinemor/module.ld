{
  global:
    get_game_engine;
    get_packet_mgr;
    setLogObj;
  local:
    *;
};
