"""Filing chat messages with Python's sqlite3 as our message store files them,
statement for statement, on a store of the same schema and settings
(write-ahead log, normal syncing): the reference of scripts/bench-mqtt.sh.

The work is the same as bench_mqtt store's: message i goes to conversation
i % CONVERSATIONS; a conversation's first message makes its table (with its
version row) and its conversation row, later ones update that row; every
message is filed under a savepoint of its own and the last uid is recorded;
the open transaction, which takes the write lock as it begins, is committed
every COMMIT_EVERY messages and at the end (our store's burst: 1000). Statements are kept by sqlite3's own statement
cache at its default size (128 on Python 3.11), as ours keeps its own.

Usage: sqlite_reference.py <file> <count> [conversations [commit every]]
Prints: ms <n> filed <n>
"""
import json
import os
import sqlite3
import sys
import time

path, count = sys.argv[1], int(sys.argv[2])
conversations = int(sys.argv[3]) if len(sys.argv) > 3 else 10
commit_every = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
for suffix in ("", "-wal", "-shm"):
    if os.path.exists(path + suffix):
        os.remove(path + suffix)
db = sqlite3.connect(path, isolation_level=None)
db.execute("PRAGMA journal_mode=WAL")
db.execute("PRAGMA synchronous=NORMAL")
db.execute("CREATE TABLE IF NOT EXISTS tbmeta (nseq INTEGER PRIMARY KEY NOT NULL, "
           "ckey VARCHAR(64) NOT NULL UNIQUE, nver INTEGER NOT NULL)")
db.execute("CREATE TABLE IF NOT EXISTS tbglobal (nseq INTEGER PRIMARY KEY NOT NULL, "
           "ckey VARCHAR(64) NOT NULL UNIQUE, cval TEXT DEFAULT NULL, nval INTEGER NOT NULL DEFAULT 0, "
           "fval REAL NOT NULL DEFAULT 0, nver INTEGER NOT NULL DEFAULT 0)")
db.execute("CREATE TABLE IF NOT EXISTS tbconvers (nseq INTEGER PRIMARY KEY NOT NULL, "
           "ctopic VARCHAR(128) NOT NULL UNIQUE, ctype VARCHAR(64) NOT NULL, ctarget VARCHAR(64) NOT NULL, "
           "cdraft TEXT, cmsgtype VARCHAR(64), clastttl VARCHAR(256), clastmsg TEXT, "
           "nlastmsgid INTEGER NOT NULL DEFAULT 0, nlastflags INTEGER NOT NULL DEFAULT 0, "
           "nntfstatus INTEGER NOT NULL DEFAULT 0, nmentioned INTEGER NOT NULL DEFAULT 0, "
           "nrecvstatus INTEGER NOT NULL DEFAULT 0, nrecvtime timestamp, nsenduserid INTEGER NOT NULL DEFAULT 0, "
           "nsentstatus INTEGER NOT NULL DEFAULT 0, nsenttime timestamp, ntop INTEGER NOT NULL DEFAULT 0, "
           "nremove INTEGER NOT NULL DEFAULT 0, nunread INTEGER NOT NULL DEFAULT 0)")
for table in ("tbglobal", "tbconvers"):
    db.execute("INSERT INTO tbmeta (ckey, nver) VALUES (?, 1)", (table,))

CREATE_TABLE = ("CREATE TABLE IF NOT EXISTS %s (nseq INTEGER PRIMARY KEY NOT NULL, cuid VARCHAR(64) NOT NULL UNIQUE, "
                "ctype VARCHAR(64) NOT NULL, ctitle TEXT, ccontent TEXT, cextra TEXT, "
                "nflags INTEGER NOT NULL DEFAULT 0, ndirection INTEGER NOT NULL DEFAULT 0, "
                "nrecvstatus INTEGER NOT NULL DEFAULT 0, nrecvtime timestamp, "
                "nsenduserid INTEGER NOT NULL DEFAULT 0, nsentstatus INTEGER NOT NULL DEFAULT 0, "
                "nsenttime timestamp)")

payloads = [json.dumps({"uid": "u%d" % i, "type": "text", "ts": i, "snduid": i % 10,
                        "content": "message %d " % i + "c" * 90}, separators=(",", ":"))
            for i in range(1, count + 1)]
start = time.perf_counter()
in_burst = 0
for i, payload in enumerate(payloads, 1):
    m = json.loads(payload)
    target = str(i % conversations)
    topic = "/im/user/" + target
    table = "tbmsg_user_" + target
    if in_burst == 0:
        db.execute("BEGIN IMMEDIATE")
    db.execute("SAVEPOINT msg")
    row = db.execute("SELECT nseq, nunread FROM tbconvers WHERE ctopic = ?", (topic,)).fetchone()
    if row is None:
        db.execute(CREATE_TABLE % table)
        if db.execute("SELECT nver FROM tbmeta WHERE ckey = ?", (table,)).fetchone() is None:
            db.execute("INSERT INTO tbmeta (ckey, nver) SELECT ?, ? WHERE NOT EXISTS "
                       "(SELECT 1 FROM tbmeta WHERE ckey = ?)", (table, 1, table))
    cur = db.execute("INSERT INTO %s (cuid, ctype, ctitle, ccontent, cextra, nsenduserid, nsenttime) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?)" % table,
                     (m["uid"], m["type"], m.get("title"), m.get("content"), m.get("extra"), m["snduid"], m["ts"]))
    if row is not None:
        db.execute("UPDATE tbconvers SET cmsgtype = ?, clastttl = ?, clastmsg = ?, nsenduserid = ?, nsenttime = ?, "
                   "nlastmsgid = ?, nunread = nunread + ?, nremove = 0 WHERE nseq = ?",
                   (m["type"], m.get("title"), m.get("content"), m["snduid"], m["ts"], cur.lastrowid, 1, row[0]))
    else:
        db.execute("INSERT INTO tbconvers (ctopic, ctype, ctarget, cmsgtype, clastttl, clastmsg, nsenduserid, "
                   "nsenttime, nlastmsgid, nunread) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)",
                   (topic, "user", target, m["type"], m.get("title"), m.get("content"), m["snduid"], m["ts"],
                    cur.lastrowid))
    if db.execute("UPDATE tbglobal SET cval = ? WHERE ckey = ?", (m["uid"], "msguid")).rowcount == 0:
        db.execute("INSERT INTO tbglobal (ckey, cval) VALUES (?, ?)", ("msguid", m["uid"]))
    db.execute("RELEASE msg")
    in_burst += 1
    if in_burst == commit_every:
        db.execute("COMMIT")
        in_burst = 0
if in_burst:
    db.execute("COMMIT")
elapsed = time.perf_counter() - start
db.close()
print("ms %d filed %d" % (elapsed * 1000, count))
