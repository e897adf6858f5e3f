#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""How long a normal client waits for the station's page while a crowd holds connections.

Starts `rizuzez-cli run` with the page on a loopback port (no feed: the page answers all the
same) and 512 keep-alive clients, each sending GET api/status.json every 8 s on its
connection, which keeps it within the server's 10 s idle timeout; a client whose connection
the server closes opens a new one at its next request. Meanwhile a normal client asks for
api/status.json on a new connection twice a second and the time to its answer is recorded.
Three crowds: all from 127.0.0.1 with the normal client there too (a proxy's address), all
from 127.0.0.1 with the normal client on 127.0.0.2, and 16 each from 32 addresses with the
normal client on 127.0.0.2. Loopback only; every loop is bounded in time.

Usage: scripts/bench_connections.py CLI [SECONDS]   (20 s per crowd)
"""
import http.client
import resource
import selectors
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

CLI = sys.argv[1]
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
CROWD = 512
POLL_S = 8.0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Crowd(threading.Thread):
    """Keep-alive clients polling every POLL_S on their own connections."""

    def __init__(self, port, addresses):
        super().__init__(daemon=True)
        self.port, self.addresses = port, addresses
        self.stop = threading.Event()
        self.held = 0
        self.reopened = 0

    def run(self):
        sel = selectors.DefaultSelector()
        start = time.monotonic()
        # Client i: [socket or None, next request time]; requests spread over the period.
        clients = [[None, start + POLL_S * i / CROWD] for i in range(CROWD)]
        request = b"GET /api/status.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
        while not self.stop.is_set():
            now = time.monotonic()
            for i, c in enumerate(clients):
                if now < c[1]:
                    continue
                c[1] += POLL_S
                if c[0] is None:
                    s = socket.socket()
                    s.setblocking(False)
                    s.bind((self.addresses[i], 0))
                    s.connect_ex(("127.0.0.1", self.port))
                    c[0] = s
                    sel.register(s, selectors.EVENT_READ, i)
                    self.reopened += 1
                try:
                    c[0].send(request)
                except OSError:
                    pass  # not connected yet or closed: seen as closed below
            for key, _ in sel.select(0.01):
                c = clients[key.data]
                try:
                    data = c[0].recv(65536)
                except OSError:
                    data = b""
                if not data:
                    sel.unregister(c[0])
                    c[0].close()
                    c[0] = None
            self.held = sum(1 for c in clients if c[0] is not None)
        for c in clients:
            if c[0] is not None:
                c[0].close()


def ask(port, source):
    """Seconds until a new connection's request is answered; None when refused, cut or not
    answered within 60 s."""
    t = time.monotonic()
    try:
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60, source_address=(source, 0))
        conn.request("GET", "/api/status.json")
        ok = conn.getresponse().status == 200
        conn.close()
    except OSError:
        return None
    return time.monotonic() - t if ok else None


def crowd_case(label, crowd_addresses, newcomer):
    http_port = free_port()
    with tempfile.TemporaryDirectory(prefix="rizuzez-conn-") as tmp:
        run = subprocess.Popen([CLI, "run", "--data-dir", f"{tmp}/data", "--host", "127.0.0.1",
                                "--port", str(free_port()), "--lat", "52", "--lon", "4",
                                "--no-load", "--autosave", "OFF", "--http",
                                f"127.0.0.1:{http_port}"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for _ in range(100):
                if socket.socket().connect_ex(("127.0.0.1", http_port)) == 0:
                    break
                time.sleep(0.05)
            crowd = Crowd(http_port, crowd_addresses)
            crowd.start()
            time.sleep(POLL_S + 2)  # every crowd client has its connection
            waits, unanswered = [], 0
            end = time.monotonic() + SECONDS
            while time.monotonic() < end:
                w = ask(http_port, newcomer)
                if w is None:
                    unanswered += 1
                else:
                    waits.append(w)
                time.sleep(0.5)
            held = crowd.held
            crowd.stop.set()
            crowd.join(10)
        finally:
            run.send_signal(signal.SIGTERM)
            run.wait(30)
    waits.sort()
    if waits:
        p99 = waits[min(len(waits) - 1, int(len(waits) * 0.99))]
        print(f"{label:58} answered {len(waits):3}, unanswered {unanswered:3}; wait median "
              f"{statistics.median(waits) * 1000:8.1f} ms, p99 {p99 * 1000:8.1f} ms, max "
              f"{waits[-1] * 1000:8.1f} ms; crowd holding {held}")
    else:
        print(f"{label:58} answered 0, unanswered {unanswered}; crowd holding {held}")


def main():
    ones = ["127.0.0.1"] * CROWD
    spread = [f"127.0.1.{1 + i % 32}" for i in range(CROWD)]
    crowd_case("512 clients of 127.0.0.1, newcomer on 127.0.0.1:", ones, "127.0.0.1")
    crowd_case("512 clients of 127.0.0.1, newcomer on 127.0.0.2:", ones, "127.0.0.2")
    crowd_case("512 clients of 32 addresses, newcomer on 127.0.0.2:", spread, "127.0.0.2")


if __name__ == "__main__":
    # 512 crowd sockets here and as many in the service: more than the usual 1,024 files.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 4096), hard))
    main()
