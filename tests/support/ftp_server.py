#!/usr/bin/env python3
"""A real FTP server for the tests, on 127.0.0.1 and a free port.

Prints the port on its first line of output once it listens, then serves
until it is killed. Users come as NAME:PASSWORD (full rights below --root);
--rate throttles data transfers to that many bytes per second; a file whose
name begins with "stall" is never answered when retrieved (time-outs);
--short cuts every download of a file whose name begins with "short" off
after half of it.
"""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


class Handler(FTPHandler):
    def ftp_RETR(self, file):
        import os
        base = os.path.basename(file)
        if base.startswith("stall"):
            return  # no reply at all: the client's time-out must end it
        if base.startswith("short"):
            size = os.path.getsize(file)
            self.respond("150 Opening data connection.")
            def cut():
                if self.data_channel is not None:
                    with open(file, "rb") as f:
                        self.data_channel.push(f.read(size // 2))
                    self.data_channel.close_when_done()
                self.respond("226 Transfer complete.")
            self.ioloop.call_later(0.05, cut)
            return
        return FTPHandler.ftp_RETR(self, file)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--user", action="append", default=[])
    p.add_argument("--rate", type=int, default=0)
    a = p.parse_args()
    auth = DummyAuthorizer()
    for u in a.user:
        name, _, password = u.partition(":")
        auth.add_user(name, password, a.root, perm="elradfmwMT")
    Handler.authorizer = auth
    Handler.auth_failed_timeout = 0.05  # refused logins answer at once
    Handler.passive_ports = None
    Handler.permit_foreign_addresses = True
    if a.rate:
        dtp = ThrottledDTPHandler
        dtp.read_limit = a.rate
        dtp.write_limit = a.rate
        Handler.dtp_handler = dtp
    server = FTPServer(("127.0.0.1", 0), Handler)
    server.max_cons = 256
    print(server.socket.getsockname()[1], flush=True)
    sys.stdout.flush()
    import logging
    logging.disable(logging.CRITICAL)
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
