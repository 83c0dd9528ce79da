"""The rows that filing a chat message writes, inserted with Python's sqlite3
in one transaction per message, on a store of the same schema and settings
(write-ahead log, normal syncing): the reference of scripts/bench-mqtt.sh.

Usage: sqlite_reference.py <file> <count>
Prints: ms <n> filed <n>
"""
import json
import os
import sqlite3
import sys
import time

path, count = sys.argv[1], int(sys.argv[2])
for suffix in ("", "-wal", "-shm"):
    if os.path.exists(path + suffix):
        os.remove(path + suffix)
db = sqlite3.connect(path, isolation_level=None)
db.execute("PRAGMA journal_mode=WAL")
db.execute("PRAGMA synchronous=NORMAL")
db.execute("CREATE TABLE tbglobal (nseq INTEGER PRIMARY KEY NOT NULL, ckey VARCHAR(64) NOT NULL UNIQUE, "
           "cval TEXT DEFAULT NULL, nval INTEGER NOT NULL DEFAULT 0, fval REAL NOT NULL DEFAULT 0, "
           "nver INTEGER NOT NULL DEFAULT 0)")
db.execute("CREATE TABLE tbconvers (nseq INTEGER PRIMARY KEY NOT NULL, ctopic VARCHAR(128) NOT NULL UNIQUE, "
           "ctype VARCHAR(64) NOT NULL, ctarget VARCHAR(64) NOT NULL, cmsgtype VARCHAR(64), clastttl VARCHAR(256), "
           "clastmsg TEXT, nlastmsgid INTEGER NOT NULL DEFAULT 0, nsenduserid INTEGER NOT NULL DEFAULT 0, "
           "nsenttime timestamp, nremove INTEGER NOT NULL DEFAULT 0, nunread INTEGER NOT NULL DEFAULT 0)")
for target in range(10):
    db.execute("CREATE TABLE tbmsg_user_%d (nseq INTEGER PRIMARY KEY NOT NULL, cuid VARCHAR(64) NOT NULL UNIQUE, "
               "ctype VARCHAR(64) NOT NULL, ctitle TEXT, ccontent TEXT, cextra TEXT, "
               "nsenduserid INTEGER NOT NULL DEFAULT 0, nsenttime timestamp)" % target)
    db.execute("INSERT INTO tbconvers (ctopic, ctype, ctarget) VALUES (?, 'user', ?)",
               ("/im/user/%d" % target, str(target)))
db.execute("INSERT INTO tbglobal (ckey, cval) VALUES ('msguid', '')")

payloads = [json.dumps({"uid": "u%d" % i, "type": "text", "ts": i, "snduid": i % 10,
                        "content": "message %d " % i + "c" * 90}, separators=(",", ":"))
            for i in range(1, count + 1)]
start = time.perf_counter()
for i, payload in enumerate(payloads, 1):
    m = json.loads(payload)
    topic = "/im/user/%d" % (i % 10)
    db.execute("BEGIN")
    nseq, = db.execute("SELECT nseq FROM tbconvers WHERE ctopic = ?", (topic,)).fetchone()
    cur = db.execute("INSERT INTO tbmsg_user_%d (cuid, ctype, ctitle, ccontent, cextra, nsenduserid, nsenttime) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?)" % (i % 10),
                     (m["uid"], m["type"], m.get("title"), m.get("content"), m.get("extra"), m["snduid"], m["ts"]))
    db.execute("UPDATE tbconvers SET cmsgtype = ?, clastttl = ?, clastmsg = ?, nsenduserid = ?, nsenttime = ?, "
               "nlastmsgid = ?, nunread = nunread + 1, nremove = 0 WHERE nseq = ?",
               (m["type"], m.get("title"), m.get("content"), m["snduid"], m["ts"], cur.lastrowid, nseq))
    db.execute("UPDATE tbglobal SET cval = ? WHERE ckey = 'msguid'", (m["uid"],))
    db.execute("COMMIT")
elapsed = time.perf_counter() - start
db.close()
print("ms %d filed %d" % (elapsed * 1000, count))
