#!/usr/bin/env python3
"""The reference of sqlite.js: the same rows through Python's sqlite3, inside
one transaction, as one executemany ("batch") or one execute per row
("calls"). With "warm" the same inserts run first into another table of the
same connection, untimed. Prints "ms <elapsed>", then "check" with what the
table holds and the connection's journal mode and synchronous setting, as
sqlite.js does.

    python3 sqlite_python.py batch|calls COUNT FILE [warm]
"""
import sqlite3
import sys
import time

mode, count, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
warm = len(sys.argv) > 4 and sys.argv[4] == "warm"
db = sqlite3.connect(path, isolation_level=None)


def run(table):
    db.execute("CREATE TABLE %s(id INTEGER PRIMARY KEY, name TEXT, score REAL)" % table)
    insert = "INSERT INTO %s(id, name, score) VALUES (?, ?, ?)" % table
    rows = [(i, "name-%d" % i, i * 0.5) for i in range(1, count + 1)]
    started = time.monotonic()
    db.execute("BEGIN")
    if mode == "batch":
        db.executemany(insert, rows)
    else:
        for row in rows:
            db.execute(insert, row)
    db.execute("COMMIT")
    (n,) = db.execute("SELECT count(*) FROM %s" % table).fetchone()
    elapsed = (time.monotonic() - started) * 1000
    assert n == count, n
    return elapsed


if warm:
    run("w")
print("ms %.1f" % run("t"))
sums = db.execute("SELECT count(*), sum(id), sum(length(name)), total(score) FROM t").fetchone()
(journal,) = db.execute("PRAGMA journal_mode").fetchone()
(sync,) = db.execute("PRAGMA synchronous").fetchone()
print("check %d %d %d %.1f %s %d" % (sums[0], sums[1], sums[2], sums[3], journal, sync))
