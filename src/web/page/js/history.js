// The history table: the data folder's dated and timed plot sets, each can be shown on the map.
// SPDX-License-Identifier: MIT
import { getJson } from './api.js';
import { setCompareChoices } from './compare.js';
import { hideHistory, showHistory } from './map.js';

let listed = '';

export async function loadHistory(colours) {
  const data = await getJson('api/history.json');
  const key = JSON.stringify(data.entries);
  if (key === listed) return;
  setCompareChoices(data.entries);
  listed = key;
  const body = document.querySelector('#history tbody');
  const shown = new Set([...body.querySelectorAll('input:checked')].map((c) => c.value));
  body.replaceChildren();
  for (const e of data.entries) {
    const row = document.createElement('tr');
    const check = document.createElement('input');
    check.type = 'checkbox';
    check.value = e.name;
    check.checked = shown.has(e.name);
    check.setAttribute('aria-label', `show ${e.time}`);
    check.addEventListener('change', async () => {
      if (!check.checked) return hideHistory(e.name);
      const geojson = await getJson(`api/history/${encodeURIComponent(e.name)}.geojson`);
      showHistory(e.name, geojson, colours);
    });
    const cells = [e.time, e.bearingsFilled.join(' / '), e.furthestNm.toFixed(1)];
    const tdCheck = document.createElement('td');
    tdCheck.append(check);
    row.append(tdCheck);
    for (const text of cells) {
      const td = document.createElement('td');
      td.textContent = text;
      row.append(td);
    }
    body.append(row);
  }
  if (data.entries.length === 0) {
    const row = document.createElement('tr');
    const td = document.createElement('td');
    td.colSpan = 4;
    td.textContent = 'No dated or timed plot sets saved yet.';
    row.append(td);
    body.append(row);
  }
}
