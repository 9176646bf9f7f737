#!/usr/bin/env python3
"""A hostile FTP server for the tests, on 127.0.0.1 and a free port.

Prints the port on its first line of output once it listens, then serves
until it is killed. Any user and password log in; the directory is empty
but for what the listing says. --mode chooses how it misbehaves:

  listing   LIST sends file lines for ever
  garbage   LIST sends unreadable lines for ever
  banner    the greeting is a multi-line reply that never ends
  line      the greeting is one reply line that never ends
  file      LIST sends the bytes of --listing as they are (with CR LF)
  crawllist LIST sends them, then file lines for ever, a byte every --pause
            seconds
  slowstore LIST as "file"; STOR takes a byte every --pause seconds

and, listing as "file" does, these answer SIZE and RETR of any name so:

  grown     SIZE 50; 5,000 bytes, then the end of the data
  cut       SIZE 50; 20 bytes, then the end of the data
  endless   SIZE 5; 5 bytes, and the data never ends
  trickle   SIZE 5; a byte every 20 ms for ever
  flood     SIZE 5; bytes as fast as they go, for ever
  crawl     SIZE 100000; a byte every --pause seconds for ever

each answering 226 once the data has ended, from either side.

DELE of any name answers 250. Every command it reads is appended to --log,
one a line, when given.
"""
import argparse
import itertools
import socket
import threading
import time

CHUNK = 64 * 1024


def endless(conn, line_of):
    """Writes lines for ever, until the client hangs up."""
    n = 0
    try:
        while True:
            block = bytearray()
            while len(block) < CHUNK:
                block += line_of(n)
                n += 1
            conn.sendall(block)
    except OSError:
        pass


# What each RETR mode answers to SIZE.
SIZES = {"grown": 50, "cut": 50, "endless": 5, "trickle": 5, "flood": 5, "crawl": 100000}


def crawl(conn, text, pause):
    """Sends text a byte every pause seconds, until the client hangs up."""
    for i in range(len(text)):
        conn.sendall(text[i:i + 1])
        time.sleep(pause)


def retrieve(data, mode, say, pause):
    """Sends a file over the data connection as the mode says, then reports
    it sent whatever the client made of it (as a server does that takes a
    client hanging up for the end of a file)."""
    try:
        if mode in ("grown", "cut"):
            data.sendall(b"g" * (5000 if mode == "grown" else 20))
        elif mode == "endless":
            data.sendall(b"e" * 5)
            while data.recv(4096):  # until the client hangs up
                pass
        elif mode == "trickle":
            while True:
                data.sendall(b"t")
                time.sleep(0.02)
        elif mode == "crawl":
            crawl(data, b"c" * 100000, pause)
        else:
            endless(data, lambda n: b"f" * 1024)
    except OSError:
        pass
    data.close()
    say("226 done")


def serve(conn, args):
    def say(text):
        conn.sendall(text.encode("latin-1") + b"\r\n")

    if args.mode == "banner":
        endless(conn, lambda n: b"220-welcome, line %d of many\r\n" % n)
        return
    if args.mode == "line":
        conn.sendall(b"220 ")
        endless(conn, lambda n: b"x" * 1024)
        return
    say("220 ready")
    data_listener = None
    reader = conn.makefile("rb")
    while True:
        raw = reader.readline(4096)
        if not raw:
            return
        line = raw.decode("latin-1").rstrip("\r\n")
        if args.log:
            with open(args.log, "a", encoding="latin-1") as log:
                log.write(line + "\n")
        verb, _, arg = line.partition(" ")
        verb = verb.upper()
        if verb == "USER":
            say("331 password please")
        elif verb == "PASS":
            say("230 logged in")
        elif verb == "PWD":
            say('257 "/" is the current directory')
        elif verb in ("CWD", "TYPE", "MODE", "STRU", "OPTS"):
            say("200 ok")
        elif verb in ("EPSV", "PASV"):
            data_listener = socket.socket()
            data_listener.bind(("127.0.0.1", 0))
            data_listener.listen(1)
            port = data_listener.getsockname()[1]
            if verb == "EPSV":
                say("229 Entering extended passive mode (|||%d|)" % port)
            else:
                say("227 Entering passive mode (127,0,0,1,%d,%d)" % (port // 256, port % 256))
        elif verb in ("LIST", "NLST") and data_listener is not None:
            say("150 here it comes")
            data, _ = data_listener.accept()
            data_listener.close()
            data_listener = None
            if args.mode == "listing":
                endless(data, lambda n: b"-rw-r--r-- 1 u g 10 Mar 01 12:00 file%09d.txt\r\n" % n)
            elif args.mode == "garbage":
                endless(data, lambda n: b"this is no listing line %d\r\n" % n)
            else:
                with open(args.listing, "rb") as f:
                    text = f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
                try:
                    if args.mode == "crawllist":
                        crawl(data, text, args.pause)
                        for n in itertools.count():
                            crawl(data, b"-rw-r--r-- 1 u g 10 Mar 01 12:00 more%09d.txt\r\n" % n, args.pause)
                    else:
                        data.sendall(text)
                except OSError:
                    pass
            data.close()
            say("226 done")
        elif verb == "STOR" and args.mode == "slowstore" and data_listener is not None:
            say("150 send it")
            data, _ = data_listener.accept()
            data_listener.close()
            data_listener = None
            try:
                while data.recv(1):
                    time.sleep(args.pause)
            except OSError:
                pass
            data.close()
            say("226 stored")
        elif verb == "SIZE" and args.mode in SIZES:
            say("213 %d" % SIZES[args.mode])
        elif verb == "RETR" and args.mode in SIZES and data_listener is not None:
            say("150 here it comes")
            data, _ = data_listener.accept()
            data_listener.close()
            data_listener = None
            retrieve(data, args.mode, say, args.pause)
        elif verb == "DELE":
            say("250 deleted")
        elif verb == "QUIT":
            say("221 bye")
            return
        else:
            say("502 not here")


def serve_forever(serve):
    """Listens on a free port of 127.0.0.1, says which, and serves every
    connection in a thread of its own with serve(conn), which answers the
    socket to close in the end."""
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    print(server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()

        def run(c=conn):
            try:
                c = serve(c)
            except OSError:
                pass
            finally:
                c.close()

        threading.Thread(target=run, daemon=True).start()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--mode", required=True,
                   choices=["listing", "garbage", "banner", "line", "file", "crawllist", "slowstore"] + sorted(SIZES))
    p.add_argument("--pause", type=float, default=1.0)
    p.add_argument("--listing")
    p.add_argument("--log")
    args = p.parse_args()

    def run(conn):
        serve(conn, args)
        return conn

    serve_forever(run)


if __name__ == "__main__":
    main()
