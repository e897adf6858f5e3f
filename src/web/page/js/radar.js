// The radar plot: the service draws it (the same drawing as the window's), the page shows it.
// SPDX-License-Identifier: MIT
import { getText } from './api.js';

let shown = '';

function params() {
  const range = document.getElementById('range').value;
  const b = Number(document.getElementById('band').value);
  return { range, band: b === 4 ? 'all' : String(b) };
}

export async function drawRadar(force = false) {
  const p = params();
  const key = `range=${p.range}&band=${p.band}`;
  document.getElementById('range-label').textContent = `Range (NM): ${p.range}`;
  const text = await getText(`api/plot.svg?${key}`);
  const now = params();
  if (key !== `range=${now.range}&band=${now.band}`) return; // moved on: a later call draws
  const box = document.getElementById('radar');
  if (!force && text === shown) {
    box.dataset.params = key;
    return;
  }
  const svg = new DOMParser().parseFromString(text, 'image/svg+xml').documentElement;
  box.replaceChildren(document.importNode(svg, true));
  box.dataset.params = key;
  shown = text;
}

export function initRadar() {
  for (const id of ['range', 'band']) {
    document.getElementById(id).addEventListener('input', () => drawRadar().catch(() => {}));
  }
}
