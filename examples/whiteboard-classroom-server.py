#!/usr/bin/python3
"""A small Socket.IO classroom server for examples/whiteboard-classroom.js.

    /usr/bin/python3 examples/whiteboard-classroom-server.py [PORT]

Listens on 127.0.0.1:PORT (default 0: a free port) and prints
"listening PORT" once it does. Runs until it is stopped with SIGINT
(Ctrl-C) or SIGTERM (kill), whatever its standard input: started in the
background from a script, its input is /dev/null.

Events a client sends (Socket.IO v4, default namespace):
  "join" ROOM    enters the room; the answer (acknowledgement) is the
                 number of participants now in it, and the others get
                 "joined" with that number;
  "wbmsg" MSG    a whiteboard's message: relayed as "wbmsg" to the other
                 participants of the sender's rooms;
  "lesson" DATA  the example's own turns: relayed as "lesson" to the others.
Needs Debian's python3-socketio and python3-aiohttp.
"""
import asyncio
import signal
import sys

import socketio
from aiohttp import web

sio = socketio.AsyncServer(async_mode="aiohttp", cors_allowed_origins="*")
app = web.Application()
sio.attach(app)


def rooms_of(sid):
    return [room for room in sio.rooms(sid) if room != sid]


def count(room):
    return sum(1 for _ in sio.manager.get_participants("/", room))


@sio.event
async def join(sid, room):
    room = str(room)
    sio.enter_room(sid, room)
    n = count(room)
    await sio.emit("joined", n, room=room, skip_sid=sid)
    return n


async def relay(event, sid, data):
    for room in rooms_of(sid):
        await sio.emit(event, data, room=room, skip_sid=sid)


@sio.event
async def wbmsg(sid, data):
    await relay("wbmsg", sid, data)


@sio.event
async def lesson(sid, data):
    await relay("lesson", sid, data)


async def main(port):
    runner = web.AppRunner(app)
    await runner.setup()
    site = web.TCPSite(runner, "127.0.0.1", port, shutdown_timeout=1)
    await site.start()
    bound = site._server.sockets[0].getsockname()[1]
    # Both signals stop it, even SIGINT, which a shell without job control
    # ignores for the commands it starts in the background.
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for number in (signal.SIGINT, signal.SIGTERM):
        loop.add_signal_handler(number, stop.set)
    print("listening", bound, flush=True)
    await stop.wait()
    try:
        await asyncio.wait_for(runner.cleanup(), 3)
    except asyncio.TimeoutError:
        pass


if __name__ == "__main__":
    asyncio.run(main(int(sys.argv[1]) if len(sys.argv) > 1 else 0))
