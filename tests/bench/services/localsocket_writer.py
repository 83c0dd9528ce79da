#!/usr/bin/env python3
"""A peer that writes COUNT length-prefixed packets of SIZE bytes to the Unix
socket at PATH as fast as the socket takes them, then waits for the other
side to close. Prints "ms <elapsed>" for the writing.

    python3 localsocket_writer.py PATH COUNT SIZE
"""
import socket
import struct
import sys
import time

path, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for _ in range(1000):
    try:
        peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        peer.connect(path)
        break
    except OSError:
        peer.close()
        time.sleep(0.02)
else:
    sys.exit("cannot connect to " + path)
packet = struct.pack(">i", size) + b"w" * size
started = time.monotonic()
for _ in range(count):
    peer.sendall(packet)
print("ms %.1f" % ((time.monotonic() - started) * 1000))
peer.recv(1)
peer.close()
