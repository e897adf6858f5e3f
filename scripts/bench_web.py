#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Load figures of the station's web page, measured on the real service over loopback.

  1. CPU of `rizuzez-cli run` on generated traffic at a station's pace (real time), without
     clients and with one client polling as the page does (status every second, outlines and
     plot when the coverage changed, ETags sent back);
  2. lines per second decoded from `serve --speed max` without clients, with 50 such
     pollers, and with 200 idle connections (reopened as the service closes them), the
     median of three interleaved rounds; the service's RSS at the start and end of each;
  3. the service's RSS sampled over eight times SECONDS with 50 pollers and 200 idle
     connections at once;
  4. the status request's latency (median, 99th percentile) over 2,000 keep-alive requests
     while the feed runs at real time.

Usage: scripts/bench_web.py CLI [SECONDS]   (a release build of rizuzez-cli; 20 s per case)
"""
import http.client
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

CLI = sys.argv[1]
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
HZ = os.sysconf("SC_CLK_TCK")
STATION = ["--lat", "34.55", "--lon", "135.79"]
ROUNDS = 3


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_seconds(pid, tid=None):
    """CPU time of a process, or of one of its threads (the feed's loop is the main one)."""
    path = f"/proc/{pid}/task/{tid}/stat" if tid else f"/proc/{pid}/stat"
    fields = open(path).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / HZ


def rss_mb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    return 0.0


class Station:
    """serve + run with the page on free loopback ports."""

    def __init__(self, tmp, speed):
        self.feed, self.http = free_port(), free_port()
        self.serve = subprocess.Popen([CLI, "serve", "--port", str(self.feed), "--speed", speed]
                                      + STATION, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.3)
        self.log = f"{tmp}/run.log"
        self.run = subprocess.Popen([CLI, "run", "--data-dir", f"{tmp}/data-{self.http}", "--port",
                                     str(self.feed), "--no-load", "--autosave", "OFF", "--http",
                                     f"127.0.0.1:{self.http}"] + STATION,
                                    stdout=subprocess.DEVNULL, stderr=open(self.log, "w"))
        self.started = time.monotonic()
        time.sleep(1.0)

    def stop(self):
        """Lines decoded per second over the service's whole life."""
        self.run.send_signal(signal.SIGTERM)
        self.run.wait(30)
        span = time.monotonic() - self.started
        self.serve.terminate()
        self.serve.wait(10)
        m = re.search(r"in (\d+) lines", open(self.log).read())
        return int(m[1]) / span


class Poller(threading.Thread):
    """What the page does once a second, on one keep-alive connection."""

    def __init__(self, port, stop):
        super().__init__(daemon=True)
        self.port, self.stop_event = port, stop
        self.tags, self.generation, self.requests = {}, None, 0

    def get(self, conn, path):
        headers = {"If-None-Match": self.tags[path]} if path in self.tags else {}
        conn.request("GET", path, headers=headers)
        r = conn.getresponse()
        body = r.read()
        self.requests += 1
        if r.status == 200 and r.getheader("ETag"):
            self.tags[path] = r.getheader("ETag")
        return body

    def run(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        while not self.stop_event.wait(1.0):
            try:
                status = self.get(conn, "/api/status.json")
                m = re.search(rb'"coverageGeneration":(\d+)', status)
                if m and m[1] != self.generation:
                    self.generation = m[1]
                    self.get(conn, "/api/outlines.geojson")
                    self.get(conn, "/api/plot.svg?range=300&band=all")
            except (OSError, http.client.HTTPException):
                conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)


def cpu_case(tmp, pollers):
    st = Station(tmp, "1")
    stop = threading.Event()
    threads = [Poller(st.http, stop) for _ in range(pollers)]
    for t in threads:
        t.start()
    time.sleep(2.0)
    c0, t0 = cpu_seconds(st.run.pid), time.monotonic()
    time.sleep(SECONDS)
    c1, t1 = cpu_seconds(st.run.pid), time.monotonic()
    stop.set()
    st.stop()
    return (c1 - c0) / (t1 - t0) * 100


class IdleHolder(threading.Thread):
    """Keeps `count` connections open that never send a byte: the service closes each after
    its idle limit, and it is opened again at once."""

    def __init__(self, port, count, stop):
        super().__init__(daemon=True)
        self.port, self.stop_event = port, stop
        self.sockets = [socket.create_connection(("127.0.0.1", port)) for _ in range(count)]
        self.reopened = 0

    def run(self):
        while not self.stop_event.wait(0.5):
            for i, s in enumerate(self.sockets):
                try:
                    closed = s.recv(1, socket.MSG_DONTWAIT) == b""
                except BlockingIOError:
                    closed = False
                except OSError:
                    closed = True
                if closed:
                    s.close()
                    self.sockets[i] = socket.create_connection(("127.0.0.1", self.port))
                    self.reopened += 1
        for s in self.sockets:
            s.close()


def throughput_case(tmp, pollers, idle):
    st = Station(tmp, "max")
    stop = threading.Event()
    threads = [Poller(st.http, stop) for _ in range(pollers)]
    if idle:
        threads.append(IdleHolder(st.http, idle, stop))
    for t in threads:
        t.start()
    pid = st.run.pid
    rss0, all0, feed0 = rss_mb(pid), cpu_seconds(pid), cpu_seconds(pid, pid)
    time.sleep(SECONDS)
    rss1, all1, feed1 = rss_mb(pid), cpu_seconds(pid), cpu_seconds(pid, pid)
    stop.set()
    requests = sum(getattr(t, "requests", 0) for t in threads)
    for t in threads:
        t.join(15)
    rate = st.stop()
    # The feed thread's CPU per line decoded, and the other threads' (HTTP) share of a core.
    us_per_line = (feed1 - feed0) / (rate * SECONDS) * 1e6
    web_share = ((all1 - all0) - (feed1 - feed0)) / SECONDS * 100
    return rate, rss0, rss1, requests, us_per_line, web_share


def memory_case(tmp, pollers=50, idle=200, samples=8):
    """RSS of the service over a longer stretch with both kinds of clients at once."""
    st = Station(tmp, "max")
    stop = threading.Event()
    threads = [Poller(st.http, stop) for _ in range(pollers)] + [IdleHolder(st.http, idle, stop)]
    for t in threads:
        t.start()
    rss = []
    for _ in range(samples):
        time.sleep(SECONDS)
        rss.append(rss_mb(st.run.pid))
    stop.set()
    for t in threads:
        t.join(15)
    st.stop()
    return rss


def latency_case(tmp, count=2000):
    st = Station(tmp, "1")
    conn = http.client.HTTPConnection("127.0.0.1", st.http, timeout=10)
    times = []
    for _ in range(count):
        t0 = time.perf_counter()
        conn.request("GET", "/api/status.json")
        conn.getresponse().read()
        times.append((time.perf_counter() - t0) * 1000)
        time.sleep(0.002)
    st.stop()
    times.sort()
    return times[len(times) // 2], times[int(len(times) * 0.99)], times[-1]


def main():
    print(f"rizuzez-cli run with its web page, {SECONDS:.0f} s per case, {os.cpu_count()} cores")
    with tempfile.TemporaryDirectory(prefix="rizuzez-bench-web-") as tmp:
        idle_cpu = cpu_case(tmp, 0)
        one_cpu = cpu_case(tmp, 1)
        print(f"real-time generated feed: CPU {idle_cpu:.2f} % without clients, {one_cpu:.2f} % "
              f"with one page polling (+{one_cpu - idle_cpu:.2f} % of a core)")
        # Interleaved rounds, the median of each case: the machine is shared and busy.
        cases = (("no clients", 0, 0), ("50 pages polling", 50, 0), ("200 idle connections", 0, 200))
        results = {label: [] for label, _, _ in cases}
        for _ in range(ROUNDS):
            for label, pollers, idle in cases:
                results[label].append(throughput_case(tmp, pollers, idle))
        base = sorted(r[0] for r in results["no clients"])[ROUNDS // 2]
        for label, _, _ in cases:
            runs = results[label]
            rate = sorted(r[0] for r in runs)[ROUNDS // 2]
            rss = ", ".join(f"{r[1]:.1f}->{r[2]:.1f}" for r in runs)
            us = sorted(r[4] for r in runs)[ROUNDS // 2]
            web = sorted(r[5] for r in runs)[ROUNDS // 2]
            print(f"serve --speed max, {label + ':':<22}{rate:10,.0f} lines/s ({rate / base * 100 - 100:+.1f} %)"
                  f" [rounds {', '.join(f'{r[0]:,.0f}' for r in runs)}]; feed thread {us:.3f} us/line;"
                  f" HTTP threads {web:.2f} % of a core; RSS MB {rss}; {max(r[3] for r in runs)} requests")
        rss = memory_case(tmp)
        print(f"50 pages polling and 200 idle connections for {SECONDS * len(rss):.0f} s: RSS MB "
              + " ".join(f"{r:.1f}" for r in rss))
        p50, p99, worst = latency_case(tmp)
        print(f"status.json over keep-alive, 2,000 requests: median {p50:.2f} ms, 99th percentile "
              f"{p99:.2f} ms, worst {worst:.2f} ms")


if __name__ == "__main__":
    main()
