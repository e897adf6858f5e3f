// The compare view: two plots (history entries or the live one) side by side: the figures per
// band and sector, the comparison picture, both outlines and the difference on the map.
// SPDX-License-Identifier: MIT
import { getJson, getText } from './api.js';
import { hideComparison, showComparison } from './map.js';

const $ = (id) => document.getElementById(id);
const Live = 'live';

// Columns of the figures table: the key in the comparison's JSON and how it is written.
const nm = (v) => (v === null ? '-' : v.toFixed(1));
const signedNm = (v) => (v === null ? '-' : `${v > 0 ? '+' : ''}${v.toFixed(1)}`);
const km2 = (v) => v.toFixed(0);
const signedKm2 = (v) => `${v > 0 ? '+' : ''}${v.toFixed(0)}`;
const furthest = (f) => (f.bearing === null ? 'none' : `${nm(f.dist)} at ${String(f.bearing).padStart(3, '0')}`);
const Columns = [
  ['bearings_a', String], ['bearings_b', String], ['gained', String], ['lost', String],
  ['median_change_nm', signedNm], ['mean_change_nm', signedNm], ['area_a_km2', km2],
  ['area_b_km2', km2], ['area_change_km2', signedKm2], ['furthest_a', furthest],
  ['furthest_b', furthest],
];

let choices = '';
let shownKey = '';

function query() {
  const a = $('compare-a').value;
  const b = $('compare-b').value;
  if (!a || !b) return null;
  const band = $('compare-band').value;
  return { a, b, band, range: $('range').value };
}

function row(label, sector, figures) {
  const tr = document.createElement('tr');
  tr.dataset.sector = sector;
  const th = document.createElement('th');
  th.textContent = label;
  tr.append(th);
  for (const [key, format] of Columns) {
    const td = document.createElement('td');
    td.dataset.key = key;
    // The figure as the service sent it, for checks and for copying.
    td.dataset.value = JSON.stringify(figures[key]);
    td.textContent = format(figures[key]);
    tr.append(td);
  }
  return tr;
}

function showFigures(doc, band) {
  const entry = doc.bands.find((b) => b.band === band);
  const body = document.querySelector('#compare-figures tbody');
  body.replaceChildren(row('whole band', 'all', entry));
  for (const s of entry.sectors) {
    const from = String(s.first_bearing).padStart(3, '0');
    const to = String(s.last_bearing).padStart(3, '0');
    body.append(row(`${s.sector} (${from}-${to})`, s.sector, s));
  }
  $('compare-area').textContent = `Areas in ${doc.area}.`;
}

export async function runComparison() {
  const q = query();
  const box = $('compare-plot');
  if (!q) {
    box.replaceChildren();
    document.querySelector('#compare-figures tbody').replaceChildren();
    hideComparison();
    delete box.dataset.params;
    shownKey = '';
    return;
  }
  const key = new URLSearchParams(q).toString();
  const sides = `a=${encodeURIComponent(q.a)}&b=${encodeURIComponent(q.b)}`;
  const [doc, svgText, geojson] = await Promise.all([
    getJson(`api/compare.json?${sides}`),
    getText(`api/compare.svg?${sides}&band=${q.band}&range=${q.range}`),
    getJson(`api/compare.geojson?${sides}&band=${q.band}`),
  ]);
  const now = query();
  if (!now || new URLSearchParams(now).toString() !== key) return; // moved on: a later call shows
  showFigures(doc, q.band);
  const svg = new DOMParser().parseFromString(svgText, 'image/svg+xml').documentElement;
  box.replaceChildren(document.importNode(svg, true));
  showComparison(geojson);
  box.dataset.params = key;
  shownKey = key;
  liveShownAt = Date.now();
}

// The history's entries as choices; the live plot first. Kept picks stay picked.
export function setCompareChoices(entries) {
  const key = JSON.stringify(entries.map((e) => e.name));
  if (key === choices) return;
  choices = key;
  for (const id of ['compare-a', 'compare-b']) {
    const select = $(id);
    const picked = select.value;
    select.replaceChildren(new Option('(choose)', ''), new Option('live coverage', Live));
    for (const e of entries) select.append(new Option(e.time, e.name));
    select.value = [...select.options].some((o) => o.value === picked) ? picked : '';
  }
}

// The live side changes with the coverage: shown again when it does, at most every 15 s (the
// picture is some 150 kB, and a comparison moves slowly).
const LiveRefreshMs = 15000;
let liveShownAt = 0;
export async function refreshComparison() {
  const q = query();
  if (!q || (q.a !== Live && q.b !== Live) || Date.now() - liveShownAt < LiveRefreshMs) return;
  await runComparison();
}

export function initCompare() {
  for (const id of ['compare-a', 'compare-b', 'compare-band', 'range']) {
    $(id).addEventListener(id === 'range' ? 'input' : 'change', () => {
      if (id === 'range' && !shownKey) return;
      runComparison().catch(() => {});
    });
  }
}
