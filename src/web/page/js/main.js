// The station's page: reads the service once a second and redraws what changed.
// SPDX-License-Identifier: MIT
import { getJson } from './api.js';
import { initCompare, refreshComparison } from './compare.js';
import { loadHistory } from './history.js';
import { comparedRings, drawnRings, horizonLines, initMap, showHorizon, showOutlines } from './map.js';
import { drawRadar, initRadar } from './radar.js';
import { showOffline, showStatus } from './status.js';

const PollMs = 1000;
const HistoryEveryPolls = 30;

const page = {
  status: null,
  coverageGeneration: -1,
  polls: 0,
  colours: [],
  horizon: false,
  // For checks and for other views: what the map draws.
  drawnRings,
  comparedRings,
  horizonLines,
};
window.rizuzezPage = page;

async function refreshCoverage(status, first) {
  const geojson = await getJson('api/outlines.geojson');
  showOutlines(geojson, page.colours, status, first);
  await drawRadar(true);
  await refreshComparison();
}

// The theoretical range of the band the plot shows, on the map.
async function drawHorizon() {
  if (!page.horizon) return;
  const b = Number(document.getElementById('band').value);
  const band = b === 4 ? 'all' : String(b);
  const geojson = await getJson(`api/horizon.geojson?band=${band}`);
  if (document.getElementById('band').value !== String(b)) return; // moved on
  showHorizon(geojson, page.colours[b]);
  document.getElementById('map').dataset.horizonBand = band;
}

async function poll() {
  try {
    const status = await getJson('api/status.json');
    // A restarted service counts from 1 again: whatever was shown is stale.
    const restarted = page.status !== null && status.generation < page.status.generation;
    page.status = status;
    showStatus(status);
    if (restarted || status.coverageGeneration !== page.coverageGeneration) {
      const first = page.coverageGeneration === -1;
      await refreshCoverage(status, first);
      page.coverageGeneration = status.coverageGeneration;
    }
    if (++page.polls % HistoryEveryPolls === 0) await loadHistory(page.colours);
  } catch (e) {
    showOffline(e);
  } finally {
    setTimeout(poll, PollMs);
  }
}

// The service may be starting up or restarting: wait for it rather than give up.
async function firstAnswer(path) {
  for (;;) {
    try {
      return await getJson(path);
    } catch (e) {
      showOffline(e);
      await new Promise((resolve) => setTimeout(resolve, PollMs));
    }
  }
}

async function start() {
  const config = await firstAnswer('api/config.json');
  const cells = await firstAnswer('api/coverage.json');
  page.colours = cells.colours;
  page.horizon = config.horizon === true;
  initRadar();
  initCompare();
  await initMap(config, cells.colours, cells.captions);
  document.getElementById('band').addEventListener('input', () => drawHorizon().catch(() => {}));
  await drawHorizon().catch(() => {});
  await loadHistory(page.colours).catch(() => {});
  await poll();
  document.body.dataset.ready = '1';
}

start().catch(showOffline);
