#!/usr/bin/env python3
"""An FTP gateway proxy for the tests, on 127.0.0.1 and a free port.

Takes the target the ways gateways do: "USER user@host[:port]", "SITE
host[:port]" or "OPEN host[:port]"; with --login NAME:PASSWORD it asks for
its own login ("USER NAME", "PASS PASSWORD") before any of them. Once it
reaches the target it passes every byte both ways. With --pipe HOST:PORT it
passes each connection straight to that server instead.

Prints its port on its first line of output, then serves until it is
killed. Every connection and every command it reads before the target is
reached goes into --log, one line each ("CONNECT", PASS arguments as "***"),
so that a test sees what a client sent. With --silent it accepts
connections and never answers (time-outs).
"""
import argparse
import socket
import sys
import threading

log_lock = threading.Lock()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--log", required=True)
    p.add_argument("--login", default="")
    p.add_argument("--pipe", default="")
    p.add_argument("--silent", action="store_true")
    a = p.parse_args()
    open(a.log, "w").close()

    def log(text):
        with log_lock, open(a.log, "a") as f:
            f.write(text + "\n")

    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(32)
    print(server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, a, log), daemon=True).start()


def split_target(text):
    host, _, port = text.rpartition(":")
    if not host or not port.isdigit():
        return text.strip("[]"), 21
    return host.strip("[]"), int(port)


class Lines:
    """Reads CR LF lines from a socket, keeping what follows them."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                return None
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line + b"\n"

    def reply(self):
        """One whole reply, multi-line ones included, as bytes."""
        first = self.line()
        if first is None:
            return None
        out = first
        if first[3:4] == b"-":
            end = first[:3] + b" "
            while True:
                line = self.line()
                if line is None:
                    return None
                out += line
                if line.startswith(end):
                    break
        return out


def pump(source, target):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    for s in (source, target):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def relay(client, client_rest, target, target_rest):
    if client_rest:
        target.sendall(client_rest)
    if target_rest:
        client.sendall(target_rest)
    t = threading.Thread(target=pump, args=(target, client), daemon=True)
    t.start()
    pump(client, target)
    t.join()


def serve(conn, a, log):
    log("CONNECT")
    if a.silent:
        while conn.recv(4096):
            pass
        return
    if a.pipe:
        host, port = split_target(a.pipe)
        relay(conn, b"", socket.create_connection((host, port)), b"")
        return
    name, _, password = a.login.partition(":")
    logged_in = not a.login
    user_given = False
    lines = Lines(conn)
    conn.sendall(b"220 Gateway ready\r\n")
    while True:
        raw = lines.line()
        if raw is None:
            return
        command = raw.decode("utf-8", "replace").rstrip("\r\n")
        verb, _, arg = command.partition(" ")
        verb = verb.upper()
        log("PASS ***" if verb == "PASS" else command)
        if verb in ("SITE", "OPEN") or (verb == "USER" and "@" in arg):
            if not logged_in:
                conn.sendall(b"530 Log in to the gateway first\r\n")
                continue
            user, _, where = arg.rpartition("@") if verb == "USER" else ("", "", arg)
            host, port = split_target(where)
            try:
                target = socket.create_connection((host, port), timeout=10)
                target.settimeout(None)
            except OSError:
                conn.sendall(b"421 Cannot reach the server\r\n")
                continue
            server = Lines(target)
            greeting = server.reply()
            if verb == "USER":
                target.sendall(("USER %s\r\n" % user).encode())
                conn.sendall(server.reply())
            else:
                conn.sendall(greeting)
            relay(conn, lines.buffer, target, server.buffer)
            return
        if verb == "USER":
            user_given = arg == name and bool(a.login)
            conn.sendall(b"331 Gateway password please\r\n" if user_given else b"530 Unknown gateway user\r\n")
        elif verb == "PASS":
            logged_in = user_given and arg == password
            conn.sendall(b"230 Gateway login done\r\n" if logged_in else b"530 Gateway login incorrect\r\n")
        elif verb == "QUIT":
            conn.sendall(b"221 Bye\r\n")
            return
        else:
            conn.sendall(b"530 Not connected to a server\r\n")


if __name__ == "__main__":
    main()
