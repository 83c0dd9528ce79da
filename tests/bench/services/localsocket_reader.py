#!/usr/bin/env python3
"""A peer slower than the script: listens on PATH, accepts one connection and
reads it in pieces of 64 KiB, sleeping SLEEP_MS after each, until nothing has
come for a second; then closes. Prints "read <packets> <bytes>" (whole
length-prefixed packets).

    python3 localsocket_reader.py PATH SLEEP_MS

The script is localsocket_sender.js.
"""
import os
import socket
import struct
import sys
import time

path, pause = sys.argv[1], float(sys.argv[2]) / 1000
if os.path.exists(path):
    os.remove(path)
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
server.listen(1)
print("listening", flush=True)
conn, _ = server.accept()
conn.settimeout(1.0)
data = bytearray()
packets = 0
total = 0
while True:
    try:
        piece = conn.recv(65536)
    except socket.timeout:
        break
    if not piece:
        break
    data += piece
    while len(data) >= 4:
        (length,) = struct.unpack(">i", data[:4])
        if len(data) < 4 + length:
            break
        del data[:4 + length]
        packets += 1
        total += length
    time.sleep(pause)
conn.close()
server.close()
os.remove(path)
print("read %d %d" % (packets, total))
