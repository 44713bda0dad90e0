#!/usr/bin/python3
"""Scripted agent server for tests.

Listens for the web service's agent connection on --port, records every frame
it receives (length prefix included) per connection, and answers action
requests as scripted. A line-based control protocol on --control-port drives
it; every command gets one reply line, "OK ..." or "ERR ...". Once both listen it
prints "agent-standin listening on 127.0.0.1:PORT" and "agent-standin control on
127.0.0.1:PORT" (port 0: the one it was given).

Control commands:
  answer ok <delay_ms>                      result res 1, the request's name echoed
  answer fail <delay_ms> <res> <error...>   result with res != 1 and an error text
  answer rename <delay_ms> <name>           result res 1 under another name
  answer silent                             no answer
  close_after_greeting on|off               close a connection after its first frame
  send <zero|overlong|short|unbound>        a raw frame on the newest connection
  sendhex <hex>                             raw bytes on the newest connection
  result <protocol> <res> <name> [error...] a result frame on the newest connection
  drop                                      close every open connection
  connections                               "OK <number accepted so far>"
  frames <conn>                             "OK <hex> <hex> ..." (frames of connection <conn>, from 0)
  wait_connections <n> <timeout_ms>
  wait_frames <conn> <n> <timeout_ms>
  wait_closed <conn> <timeout_ms>           until the service closed connection <conn>
"""

import argparse
import asyncio
import struct

CATEGORY = 84
PROTOCOL_VERSION = 194
ACTION_PROTOCOLS = {52, 54, 48, 50}
ACTION_SIZE = 101
NAME_OFFSET = 21
NAME_SIZE = 32
ERROR_SIZE = 256


def header(category, protocol):
    """MSGBASE: MSGROOT (17 bytes) then dwObjectID."""
    return (bytes(6) + bytes([category]) + struct.pack("<IH", 0, PROTOCOL_VERSION)
            + bytes([0, protocol, 0, 0]) + struct.pack("<I", 0))


def frame(payload):
    return struct.pack("<H", len(payload)) + payload


def result_frame(protocol, res, name, error=b""):
    body = bytes([res]) + name[:NAME_SIZE].ljust(NAME_SIZE, b"\0") + error[:ERROR_SIZE].ljust(ERROR_SIZE, b"\0")
    return frame(header(CATEGORY, protocol) + body)


RAW_FRAMES = {
    "zero": struct.pack("<H", 0),
    "overlong": struct.pack("<H", 63000) + bytes(8),
    "short": struct.pack("<H", 10) + bytes(range(10)),
    "unbound": frame(header(85, 49) + bytes(4)),
}


class Connection:
    def __init__(self, writer):
        self.writer = writer
        self.frames = []
        self.closed = False


class Standin:
    def __init__(self):
        self.connections = []
        self.answer = ("ok", 0, 1, b"", b"")  # mode, delay_ms, res, name, error
        self.close_after_greeting = False
        self.changed = asyncio.Condition()

    async def notify(self):
        async with self.changed:
            self.changed.notify_all()

    async def wait_until(self, predicate, timeout_ms):
        async def waiter():
            async with self.changed:
                await self.changed.wait_for(predicate)
        try:
            await asyncio.wait_for(waiter(), timeout_ms / 1000.0)
            return "OK"
        except asyncio.TimeoutError:
            return "ERR timeout"

    def newest_open(self):
        for conn in reversed(self.connections):
            if not conn.closed:
                return conn
        return None

    async def serve_agent(self, reader, writer):
        conn = Connection(writer)
        self.connections.append(conn)
        await self.notify()
        buffer = b""
        try:
            while True:
                chunk = await reader.read(65536)
                if not chunk:
                    break
                buffer += chunk
                while len(buffer) >= 2:
                    (length,) = struct.unpack_from("<H", buffer)
                    if len(buffer) < 2 + length:
                        break
                    whole, buffer = buffer[:2 + length], buffer[2 + length:]
                    conn.frames.append(whole)
                    await self.notify()
                    self.on_frame(conn, whole)
                if self.close_after_greeting and conn.frames:
                    break
        except (ConnectionError, OSError):
            pass
        conn.closed = True
        writer.close()
        await self.notify()

    def on_frame(self, conn, whole):
        payload = whole[2:]
        if len(payload) < ACTION_SIZE or payload[6] != CATEGORY or payload[14] not in ACTION_PROTOCOLS:
            return
        mode, delay_ms, res, name, error = self.answer
        if mode == "silent":
            return
        echoed = payload[NAME_OFFSET:NAME_OFFSET + NAME_SIZE]
        reply = result_frame(payload[14] + 1, res, name if mode == "rename" else echoed, error)
        asyncio.get_running_loop().call_later(delay_ms / 1000.0, self.write_to, conn, reply)

    def write_to(self, conn, data):
        if conn and not conn.closed:
            conn.writer.write(data)

    # Control commands: name -> handler(args) returning the reply line.
    async def cmd_answer(self, args):
        mode = args[0]
        if mode == "ok":
            self.answer = ("ok", int(args[1]), 1, b"", b"")
        elif mode == "fail":
            self.answer = ("fail", int(args[1]), int(args[2]), b"", " ".join(args[3:]).encode())
        elif mode == "rename":
            self.answer = ("rename", int(args[1]), 1, args[2].encode(), b"")
        elif mode == "silent":
            self.answer = ("silent", 0, 0, b"", b"")
        else:
            return "ERR unknown answer mode"
        return "OK"

    async def cmd_close_after_greeting(self, args):
        self.close_after_greeting = args[0] == "on"
        return "OK"

    async def cmd_send(self, args):
        if args[0] not in RAW_FRAMES:
            return "ERR unknown raw frame"
        self.write_to(self.newest_open(), RAW_FRAMES[args[0]])
        return "OK"

    async def cmd_sendhex(self, args):
        self.write_to(self.newest_open(), bytes.fromhex(args[0]))
        return "OK"

    async def cmd_result(self, args):
        protocol, res, name = int(args[0]), int(args[1]), args[2].encode()
        self.write_to(self.newest_open(), result_frame(protocol, res, name, " ".join(args[3:]).encode()))
        return "OK"

    async def cmd_drop(self, args):
        for conn in self.connections:
            if not conn.closed:
                conn.writer.close()
        return "OK"

    async def cmd_connections(self, args):
        return "OK %d" % len(self.connections)

    async def cmd_frames(self, args):
        index = int(args[0])
        if index >= len(self.connections):
            return "ERR no such connection"
        return " ".join(["OK"] + [f.hex() for f in self.connections[index].frames])

    async def cmd_wait_connections(self, args):
        count = int(args[0])
        return await self.wait_until(lambda: len(self.connections) >= count, int(args[1]))

    async def cmd_wait_frames(self, args):
        index, count = int(args[0]), int(args[1])
        return await self.wait_until(
            lambda: index < len(self.connections) and len(self.connections[index].frames) >= count, int(args[2]))

    async def cmd_wait_closed(self, args):
        index = int(args[0])
        return await self.wait_until(
            lambda: index < len(self.connections) and self.connections[index].closed, int(args[1]))

    async def serve_control(self, reader, writer):
        while True:
            line = await reader.readline()
            if not line:
                break
            words = line.decode().split()
            handler = getattr(self, "cmd_" + words[0], None) if words else None
            try:
                reply = await handler(words[1:]) if handler else "ERR unknown command"
            except (IndexError, ValueError) as e:
                reply = "ERR bad arguments: %s" % e
            writer.write((reply + "\n").encode())
            await writer.drain()
        writer.close()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0, help="0: a free one, as the output says")
    parser.add_argument("--control-port", type=int, default=0, help="0: a free one, as the output says")
    options = parser.parse_args()
    standin = Standin()
    agent = await asyncio.start_server(standin.serve_agent, "127.0.0.1", options.port)
    control = await asyncio.start_server(standin.serve_control, "127.0.0.1", options.control_port)
    print("agent-standin listening on 127.0.0.1:%d" % agent.sockets[0].getsockname()[1], flush=True)
    print("agent-standin control on 127.0.0.1:%d" % control.sockets[0].getsockname()[1], flush=True)
    async with agent, control:
        await asyncio.gather(agent.serve_forever(), control.serve_forever())


if __name__ == "__main__":
    asyncio.run(main())
