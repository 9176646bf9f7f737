#!/usr/bin/env python3
"""A real SMTP server for the tests, on 127.0.0.1 and a free port.

Prints the port on its first line of output once it listens, then serves
until it is killed. Every message accepted is written to --dir as N.eml
(the bytes received) and N.env (MAIL FROM, then one RCPT TO per line).
--user NAME:PASSWORD offers AUTH LOGIN/PLAIN (without TLS, so that a test
sees whether the client sends a password in the clear); --slow SECONDS
holds the answer to every RCPT back that long. --refuse ADDRESS answers
that recipient "550 5.1.1 <ADDRESS>: Recipient address rejected: User
unknown"; --data-reply TEXT answers the end of every message with TEXT
(lines joined by "\n" in it become lines of the reply) and keeps nothing.
"""
import argparse
import asyncio
import os
import sys

from aiosmtpd.smtp import SMTP, AuthResult


class Handler:
    def __init__(self, folder, slow, refuse, data_reply):
        self.folder = folder
        self.slow = slow
        self.refuse = refuse
        self.data_reply = data_reply
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.slow:
            await asyncio.sleep(self.slow)
        if address == self.refuse:
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.data_reply:
            return self.data_reply.replace("\n", "\r\n")
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".env", "w") as f:
            f.write("\n".join([envelope.mail_from] + list(envelope.rcpt_tos)) + "\n")
        return "250 OK"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", required=True)
    ap.add_argument("--user")
    ap.add_argument("--slow", type=float, default=0)
    ap.add_argument("--refuse")
    ap.add_argument("--data-reply")
    a = ap.parse_args()
    handler = Handler(a.dir, a.slow, a.refuse, a.data_reply)

    def check(server, session, envelope, mechanism, data):
        ok = a.user and "%s:%s" % (data.login.decode(), data.password.decode()) == a.user
        return AuthResult(success=bool(ok))

    def factory():
        kw = {}
        if a.user:
            kw = dict(authenticator=check, auth_require_tls=False, auth_required=True)
        return SMTP(handler, hostname="localhost", decode_data=False, **kw)

    loop = asyncio.new_event_loop()
    srv = loop.run_until_complete(loop.create_server(factory, "127.0.0.1", 0))
    print(srv.sockets[0].getsockname()[1], flush=True)
    loop.run_forever()


if __name__ == "__main__":
    sys.exit(main())
