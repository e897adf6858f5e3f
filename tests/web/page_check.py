#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The station's web page in a real headless Chromium.

Starts `rizuzez-cli serve` with a recorded capture and `rizuzez-cli run` fed from it with the
page on a loopback port (optionally behind a real lighttpd with the packaged snippet), the
map's tile server unreachable, and checks in the browser: the status numbers against the
service's own counters, the map's outline vertices against the GeoJSON export of the saved
plot, the radar plot against `render`'s SVG for each selector setting, a history entry on
the map, and that no content-security rule was broken. Exit 0 when all hold, 1 on a
failure, 77 when Chromium, its driver or Selenium is missing.
"""
import argparse
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import math
import xml.etree.ElementTree as ET
from decimal import ROUND_HALF_UP, Decimal

SKIP = 77
STATION = ("34.55", "135.79")  # the capture's station (samples/NOTICE.md)
HISTORY = "rizuzez1.2026-01-01.12-00"

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.support.ui import Select
except ImportError:
    print("skip: python3-selenium is not installed")
    sys.exit(SKIP)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, predicate, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def export_rings(cli, plot, layer_filter=None):
    """Layer number -> [lon, lat] vertices of the GeoJSON export, each ring without its
    closing vertex (Leaflet keeps rings open)."""
    out = subprocess.run([cli, "export", "--plot", plot, "--lat", STATION[0], "--lon", STATION[1],
                          "--format", "geojson"], check=True, capture_output=True, text=True).stdout
    rings = {}
    for f in json.loads(out)["features"]:
        g = f["geometry"]
        if g is None:  # a layer without data: nothing on the map
            continue
        if g["type"] == "LineString":  # a single bearing: the station and its cell
            rings[f["properties"]["layer"]] = g["coordinates"]
            continue
        polygons = [g["coordinates"]] if g["type"] == "Polygon" else g["coordinates"]
        rings[f["properties"]["layer"]] = [p for poly in polygons for ring in poly for p in ring[:-1]]
    return rings


def same_vertices(a, b):
    return len(a) == len(b) and all(abs(x[0] - y[0]) < 1e-9 and abs(x[1] - y[1]) < 1e-9
                                    for x, y in zip(a, b))


def up_in_the_air(path):
    """A theoretical range round the station: rings at the four bands' tops, 80-200 NM out."""
    lat, lon = float(STATION[0]), float(STATION[1])
    rings = []
    for alt, nm in ((3048, 80), (6096, 120), (9144, 160), (12192, 200)):
        pts = []
        for k in range(0, 360, 4):
            b = math.radians(k)
            r = nm * (1.0 + 0.2 * math.sin(3 * b)) / 60.0
            pts.append([round(lat + r * math.cos(b), 5),
                        round(lon + r * math.sin(b) / math.cos(math.radians(lat)), 5)])
        rings.append({"alt": alt, "points": pts})
    with open(path, "w") as f:
        json.dump({"id": "check", "lat": lat, "lon": lon, "rings": rings}, f)


def geojson_vertices(features, key):
    """key(feature) -> [lon, lat] vertices of its rings or lines as Leaflet keeps them (a
    polygon's rings without their closing vertex), in the file's order."""
    out = []
    for f in features:
        g = f["geometry"]
        if g["type"] in ("LineString",):
            out.append((key(f), g["coordinates"]))
        elif g["type"] == "MultiLineString":
            out.append((key(f), [p for line in g["coordinates"] for p in line]))
        else:
            polygons = [g["coordinates"]] if g["type"] == "Polygon" else g["coordinates"]
            out.append((key(f), [p for poly in polygons for ring in poly for p in ring[:-1]]))
    return out


def fixed(v, places, signed=False):
    """A number as the page writes it (JavaScript's toFixed: halves away from zero)."""
    text = str(Decimal(v).quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_UP))
    return ("+" if signed and v > 0 else "") + text


def figure_text(key, v):
    if key.startswith("furthest"):
        return "none" if v["bearing"] is None else f"{fixed(v['dist'], 1)} at {v['bearing']:03d}"
    if v is None:
        return "-"
    if key.endswith("change_nm"):
        return fixed(v, 1, True)
    if key == "area_change_km2":
        return fixed(v, 0, True)
    if key.endswith("km2"):
        return fixed(v, 0)
    return str(v)


def same_figure(shown, expected):
    if isinstance(expected, dict):
        return shown.keys() == expected.keys() and all(same_figure(shown[k], expected[k]) for k in expected)
    if isinstance(expected, float) or isinstance(shown, float):
        return shown is not None and expected is not None and math.isclose(shown, expected, rel_tol=1e-12, abs_tol=1e-9)
    return shown == expected


def svg_elements(text):
    """(tag, attributes) of the drawing's elements, as the browser lists them."""
    root = ET.fromstring(text)
    return [[el.tag.split("}")[1], dict(el.attrib)] for el in root]


class Processes:
    def __init__(self):
        self.procs = []

    def start(self, args, log, **kw):
        p = subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT, **kw)
        self.procs.append(p)
        return p

    def stop_all(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()


def lighttpd_front(procs, tmp, snippet, service_port):
    """A real lighttpd on a loopback port with the packaged snippet, pointed at the service."""
    port = free_port()
    text = open(snippet).read().replace('"port" => 8474', f'"port" => {service_port}')
    os.makedirs(f"{tmp}/www", exist_ok=True)
    with open(f"{tmp}/lighttpd.conf", "w") as f:
        f.write(f'server.document-root = "{tmp}/www"\nserver.port = {port}\n'
                f'server.bind = "127.0.0.1"\nserver.errorlog = "{tmp}/lighttpd-error.log"\n'
                f'server.pid-file = "{tmp}/lighttpd.pid"\n' + text)
    procs.start(["lighttpd", "-D", "-f", f"{tmp}/lighttpd.conf"], open(f"{tmp}/lighttpd.log", "w"))
    wait_for("lighttpd", lambda: socket.socket().connect_ex(("127.0.0.1", port)) == 0, 10)
    return f"http://127.0.0.1:{port}/rizuzez/"


def browser(width, height):
    opts = Options()
    opts.binary_location = "/usr/bin/chromium"
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              f"--window-size={width},{height}", "--hide-scrollbars"):
        opts.add_argument(a)
    opts.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=opts)


def open_page(driver, url):
    driver.get(url)
    wait_for("the page's first update",
             lambda: driver.execute_script("return document.body.dataset.ready === '1'"))
    wait_for("the outlines on the map",
             lambda: driver.execute_script("return rizuzezPage.drawnRings().length") == 5)


def run_checks(args, tmp):
    data = f"{tmp}/data"
    os.makedirs(data)
    procs = Processes()
    try:
        # A timed plot set from the first part of the capture, for the history.
        lines = open(args.capture, "rb").read().splitlines(keepends=True)
        with open(f"{tmp}/part.sbs", "wb") as f:
            f.writelines(lines[: len(lines) // 3])
        subprocess.run([args.cli, "replay", "--lat", STATION[0], "--lon", STATION[1], "--data-dir",
                        f"{tmp}/h", f"{tmp}/part.sbs"], check=True, capture_output=True)
        for ext in ("dat", "max", "hex"):
            shutil.copy(f"{tmp}/h/rizuzez1.{ext}", f"{data}/{HISTORY}.{ext}")
        before = sorted(os.listdir(data))

        horizon = f"{tmp}/upintheair.json"
        up_in_the_air(horizon)
        feed_port, http_port, dead_port = free_port(), free_port(), free_port()
        serve = procs.start([args.cli, "serve", args.capture, "--port", str(feed_port), "--speed",
                             "max"], open(f"{tmp}/serve.log", "w"))
        wait_for("serve", lambda: socket.socket().connect_ex(("127.0.0.1", feed_port)) == 0, 10)
        run_log = f"{tmp}/run.log"
        run = procs.start([args.cli, "run", "--data-dir", data, "--host", "127.0.0.1", "--port",
                           str(feed_port), "--lat", STATION[0], "--lon", STATION[1], "--no-load",
                           "--autosave", "OFF", "--http", f"127.0.0.1:{http_port}", "--tile-url",
                           f"http://127.0.0.1:{dead_port}/{{z}}/{{x}}/{{y}}.png",
                           "--horizon", horizon],
                          open(run_log, "w"))
        # One pass of the capture: once the feed is gone the counters stand still.
        wait_for("the end of the capture", lambda: "feed lost" in open(run_log).read(), 60)
        serve.terminate()
        serve.wait(10)
        url = f"http://127.0.0.1:{http_port}/"
        if args.lighttpd:
            url = lighttpd_front(procs, tmp, args.snippet, http_port)

        driver = browser(1400, 950)
        try:
            open_page(driver, url)
            time.sleep(1.5)  # one more poll: the last tick after the feed went
            page = driver.execute_script("return rizuzezPage.status")
            shown = {k: driver.find_element("id", k).text for k in ("s-total", "s-ignored", "rate-line")}
            check(shown["s-total"] == page["totalText"] and shown["s-ignored"] == page["ignoredText"],
                  f"status panel {shown} does not show {page}")
            check(driver.find_element("id", "lamp").get_attribute("class").split()[-1] == "off",
                  "the lamp is on with the feed gone")
            live_rings = driver.execute_script("return rizuzezPage.drawnRings()")

            radar = {}
            for rng in (60, 180, 300, 360):
                for band in range(5):
                    key = f"range={rng}&band={'all' if band == 4 else band}"
                    driver.execute_script(
                        "for (const [id, v] of [['range', arguments[0]], ['band', arguments[1]]]) {"
                        " const e = document.getElementById(id); e.value = v;"
                        " e.dispatchEvent(new Event('input')); }", rng, band)
                    wait_for(f"the plot for {key}", lambda: driver.execute_script(
                        "return document.getElementById('radar').dataset.params") == key, 10)
                    radar[(rng, band)] = driver.execute_script(
                        "return [...document.querySelector('#radar svg').children].map(e =>"
                        " [e.tagName, Object.fromEntries([...e.attributes].map(a => [a.name, a.value]))])")

            # The band's theoretical range on the map (the plot draws it in the SVG above).
            map_horizon = {}
            for band in range(5):
                name = "all" if band == 4 else str(band)
                driver.execute_script(
                    "const e = document.getElementById('band'); e.value = arguments[0];"
                    " e.dispatchEvent(new Event('input'));", band)
                wait_for(f"the theoretical range of band {name}", lambda: driver.execute_script(
                    "return document.getElementById('map').dataset.horizonBand") == name, 10)
                map_horizon[band] = driver.execute_script("return rizuzezPage.horizonLines()")

            # The compare view: the history entry against the live plot, at the plot's range.
            driver.execute_script("const e = document.getElementById('range'); e.value = 120;"
                                  " e.dispatchEvent(new Event('input'));")
            Select(driver.find_element("id", "compare-a")).select_by_value(HISTORY)
            Select(driver.find_element("id", "compare-b")).select_by_value("live")
            compare_key = f"a={HISTORY}&b=live&band=all&range=120"
            wait_for("the comparison", lambda: driver.execute_script(
                "return document.getElementById('compare-plot').dataset.params") == compare_key, 10)
            compare_rows = driver.execute_script(
                "return [...document.querySelectorAll('#compare-figures tbody tr')].map(tr => ["
                " tr.dataset.sector, [...tr.querySelectorAll('td')].map(td =>"
                " [td.dataset.key, JSON.parse(td.dataset.value), td.textContent])])")
            compare_rings = driver.execute_script("return rizuzezPage.comparedRings()")
            compare_svg = driver.execute_script(
                "return document.querySelectorAll('#compare-plot svg > *').length")
            check(compare_svg > 100, f"the comparison picture has {compare_svg} elements")
            if args.screenshots:
                driver.execute_script(
                    "document.getElementById('compare-panel').scrollIntoView()")
                driver.save_screenshot(f"{args.screenshots}/web-compare.png")
                driver.execute_script("window.scrollTo(0, 0)")
            # Choosing no A ends the comparison: its layers leave the map.
            Select(driver.find_element("id", "compare-a")).select_by_value("")
            wait_for("the comparison to end", lambda: driver.execute_script(
                "return rizuzezPage.comparedRings().length") == 0, 10)

            driver.find_element("css selector", f"#history input[value='{HISTORY}']").click()
            history_rings = wait_for("the history entry on the map", lambda: driver.execute_script(
                "return rizuzezPage.drawnRings(arguments[0])", HISTORY), 10)
            overlay = driver.execute_script(
                "return document.querySelectorAll('.leaflet-overlay-pane path').length")
            check(overlay >= 10, f"only {overlay} paths on the map without tiles")
            csp = [e["message"] for e in driver.get_log("browser")
                   if "Content Security Policy" in e["message"] or "Refused to" in e["message"]]
            check(not csp, f"content-security rules broken: {csp}")

            if args.screenshots:
                driver.execute_script("window.scrollTo(0, 0)")
                driver.save_screenshot(f"{args.screenshots}/web-desktop.png")
        finally:
            driver.quit()
        if args.screenshots:
            phone = browser(412, 1900)
            try:
                open_page(phone, url)
                phone.save_screenshot(f"{args.screenshots}/web-phone.png")
            finally:
                phone.quit()

        # The service's own counters: its closing line.
        run.send_signal(signal.SIGTERM)
        check(run.wait(30) == 0, "run did not stop cleanly")
        m = re.search(r"(\d+) position messages \((\d+) ignored\)", open(run_log).read())
        check(m is not None, "run's closing line is missing")
        check((page["totalMsgs"], page["ignoredMsgs"]) == (int(m[1]), int(m[2])),
              f"page counters {page['totalMsgs']}, {page['ignoredMsgs']} vs service {m[1]}, {m[2]}")
        check(page["totalMsgs"] > 1000, "the capture was not decoded")

        plot = f"{data}/rizuzez1.dat"
        expected = export_rings(args.cli, plot)
        for r in live_rings:
            check(same_vertices(r["vertices"], expected[r["layer"]]),
                  f"map outline of layer {r['layer']} differs from the GeoJSON export")
        hist_expected = export_rings(args.cli, f"{data}/{HISTORY}.dat")
        check(len(history_rings) == len(hist_expected) and all(
            same_vertices(r["vertices"], hist_expected[r["layer"]]) for r in history_rings),
              "the history entry's outlines differ from its GeoJSON export")
        check(expected != hist_expected, "history and live coverage are the same")

        for (rng, band), elements in radar.items():
            out = f"{tmp}/plot.svg"
            subprocess.run([args.cli, "render", "--plot", plot, "--range", str(rng), "--band",
                            "all" if band == 4 else str(band), "-o", out, "--horizon", horizon],
                           check=True)
            check(elements == svg_elements(open(out).read()),
                  f"the page's plot differs from render's for range {rng}, band {band}")

        # The theoretical range on the map: the ring of each band as the export writes it.
        exported = json.loads(subprocess.run(
            [args.cli, "export", "--plot", plot, "--lat", STATION[0], "--lon", STATION[1],
             "--format", "geojson", "--horizon", horizon], check=True, capture_output=True,
            text=True).stdout)["features"]
        lines = {f["properties"]["altitudeM"]: v for (f, v) in geojson_vertices(
            [f for f in exported if f["properties"].get("name") == "theoretical range"], lambda f: f)}
        for band, drawn in map_horizon.items():
            alt = (3048.0, 6096.0, 9144.0, 12192.0, 12192.0)[band]
            check(len(drawn) == 1 and same_vertices(drawn[0], lines[alt]),
                  f"the map's theoretical range for band {band} differs from the export's")

        # The compare view: its figures are the core's, its map the compare GeoJSON.
        figures = json.loads(subprocess.run(
            [args.cli, "compare", "--json", "--data-dir", data, HISTORY, plot], check=True,
            capture_output=True, text=True).stdout)
        band_all = next(b for b in figures["bands"] if b["band"] == "all")
        expected_rows = [("all", band_all)] + [(s["sector"], s) for s in band_all["sectors"]]
        check([r[0] for r in compare_rows] == [r[0] for r in expected_rows],
              f"the compare view's rows are {[r[0] for r in compare_rows]}")
        for (sector, cells), (_, want) in zip(compare_rows, expected_rows):
            for key, value, text in cells:
                check(same_figure(value, want[key]),
                      f"compare view, {sector} {key}: shows {value}, the core says {want[key]}")
                check(text == figure_text(key, want[key]),
                      f"compare view, {sector} {key}: writes '{text}' for {want[key]}")
        check(len(compare_rows[0][1]) == 11, "the compare view lacks figures")
        geo = f"{tmp}/compare.geojson"
        subprocess.run([args.cli, "compare", "--data-dir", data, HISTORY, plot, "--geojson", geo,
                        "--lat", STATION[0], "--lon", STATION[1]], check=True, capture_output=True)
        want_rings = geojson_vertices(json.load(open(geo))["features"], lambda f: f["properties"]["role"])
        check(len(compare_rings) == len(want_rings) and all(
            r["role"] == role and same_vertices(r["vertices"], v)
            for r, (role, v) in zip(compare_rings, want_rings)),
              "the compare view's map differs from the compare GeoJSON")
        check(any(role == "gain" for role, _ in want_rings), "no gain between history and live")

        after = sorted(f for f in os.listdir(data) if not f.startswith("rizuzez1.") or
                       f.startswith("rizuzez1.2026"))
        check(after == before, f"the data folder changed beyond the closing save: {after}")
        print(f"page checks passed ({'through lighttpd' if args.lighttpd else 'direct'}): "
              f"{page['totalMsgs']} messages, 5 layers, {len(radar)} plot settings, 1 history entry, "
              f"{len(compare_rows)} compare rows, {len(compare_rings)} compare features")
    finally:
        procs.stop_all()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--capture", required=True)
    ap.add_argument("--lighttpd", action="store_true", help="through lighttpd with --snippet")
    ap.add_argument("--snippet")
    ap.add_argument("--screenshots",
                    help="folder for web-desktop.png, web-compare.png and web-phone.png")
    args = ap.parse_args()
    for tool in ("/usr/bin/chromium", "/usr/bin/chromedriver") + (("/usr/sbin/lighttpd",) if args.lighttpd else ()):
        if not os.path.exists(tool):
            print(f"skip: {tool} is not installed")
            return SKIP
    if args.screenshots:
        os.makedirs(args.screenshots, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="rizuzez-page-") as tmp:
        try:
            run_checks(args, tmp)
        except AssertionError as e:
            print(f"FAIL: {e}")
            for log in ("run.log", "lighttpd-error.log"):
                if os.path.exists(f"{tmp}/{log}"):
                    print(f"--- {log}\n" + open(f"{tmp}/{log}").read()[-3000:])
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
