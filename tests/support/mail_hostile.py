#!/usr/bin/env python3
"""A hostile POP3, IMAP or SMTP server for the tests, on 127.0.0.1 and a free
port.

Prints the port on its first line of output once it listens, then serves
until it is killed. POP3 and IMAP speak STARTTLS with --cert and --key, let
any user in, and hold one message, except that --mode makes one reply
endless:

  list      the list of messages never ends
  message   the message never ends
  many      the list names 32768 messages
  trickle   the message comes a byte every --pause seconds, for ever

SMTP takes any mail and, by --mode:

  trickle   trickles its answer to it, lines of it for ever
  quiet     answers "250 taken" to it a byte every --pause seconds, and
            never answers QUIT (nor lets the connection go)
  echo      offers STARTTLS and AUTH PLAIN, and refuses every login with a
            reply that repeats what it was given, decoded too
  longecho  as echo, the refusal led by a line that repeats the password
            long past where a client cuts a reply it keeps

and answers a recipient holding "unknown" "550 5.1.1 ... User unknown".
Every command it reads is appended to --log, one a line, when given.
"""
import argparse
import base64
import binascii
import ssl
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
from ftp_hostile import crawl, endless, serve_forever  # noqa: E402

MESSAGE = b"From: a@example.org\r\nSubject: one\r\n\r\nbody\r\n"


class Session:
    def __init__(self, conn, args, context):
        self.conn = conn
        self.args = args
        self.context = context
        self.reader = conn.makefile("rb")

    def say(self, text):
        self.conn.sendall(text + b"\r\n")

    def trickle(self, text):
        """Sends text a byte every --pause seconds, until the client hangs up."""
        crawl(self.conn, text, self.args.pause)

    def trickle_endless(self):
        n = 0
        while True:
            self.trickle(b"line %d of a message that comes a byte at a time\r\n" % n)
            n += 1

    def read(self):
        raw = self.reader.readline(4096)
        if not raw:
            return None
        line = raw.rstrip(b"\r\n")
        if self.args.log:
            with open(self.args.log, "ab") as log:
                log.write(line + b"\n")
        return line

    def start_tls(self):
        self.conn = self.context.wrap_socket(self.conn, server_side=True)
        self.reader = self.conn.makefile("rb")

    def pop3(self):
        self.say(b"+OK ready")
        while True:
            line = self.read()
            if line is None:
                return
            verb, _, arg = line.partition(b" ")
            verb = verb.upper()
            if verb == b"CAPA":
                self.say(b"+OK\r\nSTLS\r\nUSER\r\n.")
            elif verb == b"STLS":
                self.say(b"+OK begin TLS")
                self.start_tls()
            elif verb in (b"USER", b"PASS", b"NOOP", b"DELE", b"RSET"):
                self.say(b"+OK")
            elif verb == b"LIST":
                self.say(b"+OK")
                if self.args.mode == "list":
                    endless(self.conn, lambda n: b"%d 100\r\n" % n)
                    return
                count = 32768 if self.args.mode == "many" else 1
                self.conn.sendall(b"".join(b"%d %d\r\n" % (n, len(MESSAGE)) for n in range(1, count + 1)))
                self.say(b".")
            elif verb == b"RETR":
                self.say(b"+OK")
                if self.args.mode == "message":
                    self.conn.sendall(b"From: a@example.org\r\nSubject: endless\r\n\r\n")
                    endless(self.conn, lambda n: b"line %d of a message that never ends\r\n" % n)
                    return
                if self.args.mode == "trickle":
                    self.trickle_endless()
                self.conn.sendall(MESSAGE + b".\r\n")
            elif verb == b"QUIT":
                self.say(b"+OK bye")
                return
            else:
                self.say(b"-ERR not here")

    def imap(self):
        self.say(b"* OK ready")
        while True:
            line = self.read()
            if line is None:
                return
            tag, _, rest = line.partition(b" ")
            command = rest.upper()
            if command.startswith(b"CAPABILITY"):
                tls = b"" if isinstance(self.conn, ssl.SSLSocket) else b" STARTTLS"
                self.say(b"* CAPABILITY IMAP4rev1" + tls + b"\r\n" + tag + b" OK done")
            elif command.startswith(b"STARTTLS"):
                self.say(tag + b" OK begin TLS")
                self.start_tls()
            elif command.startswith(b"LOGIN") or command.startswith(b"NOOP"):
                self.say(tag + b" OK in")
            elif command.startswith(b"SELECT") or command.startswith(b"EXAMINE"):
                self.say(b"* FLAGS (\\Seen \\Deleted)\r\n* 1 EXISTS\r\n* OK [UIDVALIDITY 7] ok\r\n"
                         + tag + b" OK [READ-WRITE] selected")
            elif command.startswith(b"UID SEARCH"):
                if self.args.mode == "list":
                    endless(self.conn, lambda n: b"* SEARCH %d\r\n" % n)
                    return
                # In lines of a thousand: libcurl refuses one line that long.
                count = 32768 if self.args.mode == "many" else 1
                for first in range(1, count + 1, 1000):
                    numbers = range(first, min(first + 1000, count + 1))
                    self.say(b"* SEARCH " + b" ".join(b"%d" % n for n in numbers))
                self.say(tag + b" OK searched")
            elif command.startswith(b"UID FETCH"):
                if self.args.mode == "message":
                    self.conn.sendall(b"* 1 FETCH (UID 1 BODY[] {999999999999}\r\n"
                                      b"From: a@example.org\r\nSubject: endless\r\n\r\n")
                    endless(self.conn, lambda n: b"line %d of a message that never ends\r\n" % n)
                    return
                if self.args.mode == "trickle":
                    self.conn.sendall(b"* 1 FETCH (UID 1 BODY[] {999999999}\r\n")
                    self.trickle_endless()
                self.conn.sendall(b"* 1 FETCH (UID 1 BODY[] {%d}\r\n" % len(MESSAGE) + MESSAGE + b")\r\n")
                self.say(tag + b" OK fetched")
            elif command.startswith(b"LOGOUT"):
                self.say(b"* BYE\r\n" + tag + b" OK bye")
                return
            else:
                self.say(tag + b" OK")

    def smtp(self):
        self.say(b"220 ready")
        mode = self.args.mode
        while True:
            line = self.read()
            if line is None:
                return
            words = line.split(b" ")
            verb = words[0].upper()
            if verb in (b"EHLO", b"HELO"):
                if mode not in ("echo", "longecho"):
                    self.say(b"250 hello")
                elif isinstance(self.conn, ssl.SSLSocket):
                    self.say(b"250-hello\r\n250 AUTH PLAIN")
                else:
                    self.say(b"250-hello\r\n250-STARTTLS\r\n250 AUTH PLAIN")
            elif verb == b"STARTTLS":
                self.say(b"220 begin TLS")
                self.start_tls()
            elif verb == b"AUTH":
                given = words[2] if len(words) > 2 else None
                if given is None:
                    self.say(b"334 ")
                    given = self.read() or b""
                try:
                    decoded = base64.b64decode(given).replace(b"\0", b" ")
                except binascii.Error:
                    decoded = b"?"
                if mode == "longecho":
                    # The password's copies stand so that a cut after
                    # 1,536 bytes falls inside one of them.
                    self.say(b"535-" + b"." * 7 + (decoded.split(b" ")[-1] + b" ") * 400)
                self.say(b"535 5.7.8 login " + given + b" (" + decoded + b") refused")
            elif verb == b"RCPT" and b"unknown" in line:
                self.say(b"550 5.1.1 <unknown@example.org>: User unknown")
            elif verb == b"DATA":
                self.say(b"354 go on")
                while self.read() not in (b".", None):
                    pass
                if mode == "quiet":
                    self.trickle(b"250 taken\r\n")
                else:
                    self.trickle(b"250 taken, said a byte at a time, for as long as it takes\r\n" * 1000)
            elif verb == b"QUIT":
                if mode == "quiet":
                    while self.reader.read(1):  # until the client hangs up
                        pass
                    return
                self.say(b"221 bye")
                return
            else:
                self.say(b"250 ok")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--protocol", required=True, choices=["pop3", "imap", "smtp"])
    p.add_argument("--mode", required=True, choices=["list", "message", "many", "trickle", "quiet", "echo", "longecho"])
    p.add_argument("--pause", type=float, default=0.1)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--log")
    args = p.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)

    def run(conn):
        session = Session(conn, args, context)
        try:
            getattr(session, args.protocol)()
        except ssl.SSLError:
            pass
        return session.conn

    serve_forever(run)


if __name__ == "__main__":
    main()
