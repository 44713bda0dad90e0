"""MongoDB wire-protocol stand-in: framing, command table, store and control port."""
