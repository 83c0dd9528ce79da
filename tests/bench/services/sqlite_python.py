#!/usr/bin/env python3
"""The reference of sqlite.js: the same rows through Python's sqlite3, inside
one transaction, as one executemany ("batch") or one execute per row
("calls"). Prints "ms <elapsed>".

    python3 sqlite_python.py batch|calls COUNT FILE
"""
import sqlite3
import sys
import time

mode, count, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
db = sqlite3.connect(path, isolation_level=None)
db.execute("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, score REAL)")
insert = "INSERT INTO t(id, name, score) VALUES (?, ?, ?)"
rows = [(i, "name-%d" % i, i * 0.5) for i in range(1, count + 1)]
started = time.monotonic()
db.execute("BEGIN")
if mode == "batch":
    db.executemany(insert, rows)
else:
    for row in rows:
        db.execute(insert, row)
db.execute("COMMIT")
(n,) = db.execute("SELECT count(*) FROM t").fetchone()
elapsed = (time.monotonic() - started) * 1000
assert n == count, n
print("ms %.1f" % elapsed)
