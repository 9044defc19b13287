#!/usr/bin/python3
# A remote player for the tests, on 127.0.0.1: prints its port, then for every request prints
# one line with the decoded fields (big-endian: 24 son, 24 soundtype, 24 herz as int32, 24 vol
# as float32, mvollev and sec as float32, and with "midi" a voice count). Behaviour:
#   reply   answers each request with 4 bytes
#   silent  never answers
#   close   closes the connection after the first request
# Usage: remote_peer.py reply|silent|close [midi]
import socket
import struct
import sys

mode = sys.argv[1]
size = 396 if len(sys.argv) > 2 and sys.argv[2] == "midi" else 392
srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
srv.bind(("127.0.0.1", 0))
srv.listen(1)
srv.settimeout(60)
print(srv.getsockname()[1], flush=True)
conn, _ = srv.accept()
conn.settimeout(60)
buf = b""
while True:
    try:
        chunk = conn.recv(4096)
    except socket.timeout:
        break
    if not chunk:
        break
    buf += chunk
    while len(buf) >= size:
        req, buf = buf[:size], buf[size:]
        son = struct.unpack(">24i", req[0:96])
        st = struct.unpack(">24i", req[96:192])
        hz = struct.unpack(">24i", req[192:288])
        vol = struct.unpack(">24f", req[288:384])
        mv, sec = struct.unpack(">2f", req[384:392])
        fields = [sum(son), son[0], st[0], hz[0], hz[1], round(vol[0], 3), round(mv, 3),
                  round(sec, 3)]
        if size == 396:
            fields.append(struct.unpack(">i", req[392:396])[0])
        print(" ".join(str(f) for f in fields), flush=True)
        if mode == "reply":
            conn.sendall(b"\0\0\0\1")
        elif mode == "close":
            conn.close()
            sys.exit(0)
