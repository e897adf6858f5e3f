#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Feed text on the station's web page in a real headless Chromium: never markup.

`rizuzez-cli run` reads a base-station feed from a loopback port played here, line by line;
each line makes a new furthest contact whose Mode-S ID is markup, an entity or quotes. For
each, the status panel and the furthest marker's tooltip (opened by hovering the marker) must
show the ID verbatim as text with no element made from it, and the page must have fetched
nothing but its own files and the service's JSON. The tile attribution, given as HTML with a
picture and a script link, keeps only its text and its http(s) link. Exit 0 when all hold,
1 on a failure, 77 when Chromium, its driver or Selenium is missing.
"""
import argparse
import os
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_check import SKIP, Processes, browser, check, free_port, wait_for  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402

STATION = (52.0, 4.0)
IDS = [
    "<b id=x>",
    "<img src=x>",
    "&amp;",
    "\"'",
    "<img src=x onerror=fetch('/y')><a href=//evil.example>login</a>",
    "4CA1D5",
]
ATTRIBUTION = ('<img src="/z">Tiles &copy; <a href="https://tiles.example/terms">Example</a> '
               '<a href="javascript:fetch(\'/w\')">more</a>')


def position_line(mode_s, nm_north):
    """A position message nm_north nautical miles due north of the station."""
    lat = STATION[0] + nm_north / 60.0
    return (f"MSG,3,1,1,{mode_s},1,2026/12/13,06:00:00.000,2026/12/13,06:00:00.000,,20000,,,"
            f"{lat:.5f},{STATION[1]:.5f},,,,,,0\r\n").encode()


def fetched_paths(driver, origin):
    """Paths the page fetched from its own origin, and whatever it fetched elsewhere."""
    names = driver.execute_script(
        "return performance.getEntriesByType('resource').map(e => e.name)")
    own = {n[len(origin):].split("?")[0] for n in names if n.startswith(origin)}
    return own, [n for n in names if not n.startswith(origin)]


def run_checks(args, tmp):
    procs = Processes()
    feed = socket.socket()
    feed.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    feed.bind(("127.0.0.1", 0))
    feed.listen(1)
    feed.settimeout(20)
    try:
        http_port, dead_port = free_port(), free_port()
        run_log = f"{tmp}/run.log"
        procs.start([args.cli, "run", "--data-dir", f"{tmp}/data", "--host", "127.0.0.1",
                     "--port", str(feed.getsockname()[1]), "--lat", str(STATION[0]), "--lon",
                     str(STATION[1]), "--no-load", "--autosave", "OFF", "--http",
                     f"127.0.0.1:{http_port}", "--tile-url",
                     f"http://127.0.0.1:{dead_port}/{{z}}/{{x}}/{{y}}.png",
                     "--tile-attribution", ATTRIBUTION], open(run_log, "w"))
        conn, _ = feed.accept()
        origin = f"http://127.0.0.1:{http_port}"
        driver = browser(1400, 950)
        try:
            driver.get(origin + "/")
            wait_for("the page's first update",
                     lambda: driver.execute_script("return document.body.dataset.ready === '1'"))
            for i, mode_s in enumerate(IDS):
                conn.sendall(position_line(mode_s, 10 + 5 * i))
                wait_for(f"ID {mode_s!r} in the status panel", lambda: driver.execute_script(
                    "return document.getElementById('c-modeSId').textContent") == mode_s, 10)
                check(driver.execute_script(
                    "return document.getElementById('c-modeSId').childElementCount") == 0,
                      f"the status panel made an element of {mode_s!r}")
                # The marker moves with each contact: hover it where it is now.
                want = f"furthest: {mode_s} "
                marker = driver.find_element("css selector", "path.furthest")
                ActionChains(driver).move_to_element(marker).perform()
                tip = wait_for(f"the tooltip of {mode_s!r}", lambda: driver.execute_script(
                    "const t = [...document.querySelectorAll('.leaflet-tooltip')]"
                    " .find(e => e.textContent.startsWith('furthest: '));"
                    " return t && [t.textContent, t.childElementCount]"), 10)
                check(tip[0].startswith(want), f"the tooltip shows {tip[0]!r}, not {want!r}...")
                check(tip[1] == 0, f"the tooltip made an element of {mode_s!r}")
                ActionChains(driver).move_by_offset(0, 200).perform()
                check(driver.execute_script("return document.getElementById('x')") is None,
                      f"an element with id x exists after {mode_s!r}")

            attribution = driver.execute_script(
                "const c = document.querySelector('.leaflet-control-attribution');"
                " return [c.textContent, [...c.querySelectorAll('*')].map(e =>"
                " [e.tagName, e.getAttribute('href')])]")
            check("Tiles \u00a9 Example more" in attribution[0],
                  f"the attribution reads {attribution[0]!r}")
            links = [e for e in attribution[1] if e[0] == "A"]
            check(["A", "https://tiles.example/terms"] in links and
                  not any((h or "").startswith("javascript:") for _, h in links) and
                  not any(tag == "IMG" for tag, _ in attribution[1]),
                  f"the attribution holds {attribution[1]}")

            time.sleep(1.5)  # a fetch started by a stray element would show by now
            own, elsewhere = fetched_paths(driver, origin)
            allowed = ("/js/", "/leaflet/", "/api/", "/style.css", "/favicon.ico")
            stray = sorted(p for p in own if not p.startswith(allowed))
            check(not stray, f"the page fetched {stray}")
            check(all(n.startswith(f"http://127.0.0.1:{dead_port}/") for n in elsewhere),
                  f"the page fetched {elsewhere}")
            refused = [e["message"] for e in driver.get_log("browser")
                       if "Content Security Policy" in e["message"]]
            check(not refused, f"the page tried what its policy forbids: {refused}")
        finally:
            driver.quit()
        conn.close()
        print(f"feed text checks passed: {len(IDS)} IDs shown as text, attribution reduced to "
              f"text and {len(links)} links")
    finally:
        feed.close()
        procs.stop_all()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    args = ap.parse_args()
    for tool in ("/usr/bin/chromium", "/usr/bin/chromedriver"):
        if not os.path.exists(tool):
            print(f"skip: {tool} is not installed")
            return SKIP
    with tempfile.TemporaryDirectory(prefix="rizuzez-feedtext-") as tmp:
        try:
            run_checks(args, tmp)
        except AssertionError as e:
            print(f"FAIL: {e}")
            print("--- run.log\n" + open(f"{tmp}/run.log").read()[-3000:])
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
