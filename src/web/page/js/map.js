// The map: station, one outline per band in the band's colour with toggles, furthest contact,
// history overlays, a graticule that shows even when no tile server answers.
// SPDX-License-Identifier: MIT

let L = null;
let map = null;
let liveLayers = new Map(); // layer number -> Leaflet layer
let visible = new Map(); // layer number -> shown
let station = null;
let furthest = null;
let graticule = null;
const history = new Map(); // entry name -> Leaflet layer
let comparison = null; // the compare view's outlines and difference
let horizon = null; // the theoretical range of the band shown

// The compare view's colours: A and the gain and loss as in the comparison picture; B dark,
// since the picture's white would not show on map tiles.
const CompareStyles = {
  a: { color: '#ffa000', weight: 3, fill: false },
  b: { color: '#1f2d3a', weight: 3, fill: false },
  gain: { color: '#40a0ff', weight: 1, fillColor: '#40a0ff', fillOpacity: 0.35 },
  loss: { color: '#e62828', weight: 1, fillColor: '#e62828', fillOpacity: 0.35 },
};

// Tooltip content as a text node. Leaflet writes a string as HTML, and these texts come from
// the feed (a Mode-S ID is whatever the receiver sent) or from file names.
const asText = (text) => () => document.createTextNode(text);

// The tile server's attribution as configured: HTML with links, which Leaflet writes with
// innerHTML. Only its text and its http(s) links are kept; parsing it in a separate document
// neither runs nor loads anything.
function attributionHtml(html) {
  const parsed = new DOMParser().parseFromString(html, 'text/html');
  const out = document.createElement('span');
  const copy = (from, to) => {
    for (const n of from.childNodes) {
      if (n.nodeType === Node.TEXT_NODE) {
        to.append(n.data);
      } else if (n.nodeType === Node.ELEMENT_NODE) {
        const href = n.tagName === 'A' ? n.getAttribute('href') || '' : '';
        if (/^https?:\/\//i.test(href)) {
          const a = document.createElement('a');
          a.href = href;
          copy(n, a);
          to.append(a);
        } else {
          copy(n, to);
        }
      }
    }
  };
  copy(parsed.body, out);
  return out.innerHTML;
}

export async function initMap(config, colours, captions) {
  try {
    L = await import('../leaflet/leaflet.esm.js');
  } catch (e) {
    document.getElementById('map').classList.add('no-leaflet');
    return false;
  }
  map = L.map('map', { worldCopyJump: true, preferCanvas: false }).setView([0, 0], 2);
  if (config.tileUrl) {
    L.tileLayer(config.tileUrl, { attribution: attributionHtml(config.tileAttribution || ''), maxZoom: 18 }).addTo(map);
  }
  graticule = L.layerGroup().addTo(map);
  map.on('moveend', drawGraticule);
  const box = document.getElementById('layers');
  for (let i = 0; i < 5; i++) {
    const label = document.createElement('label');
    const check = document.createElement('input');
    check.type = 'checkbox';
    check.checked = true;
    check.dataset.layer = String(25 + i);
    check.addEventListener('change', () => {
      visible.set(25 + i, check.checked);
      const layer = liveLayers.get(25 + i);
      if (layer) check.checked ? layer.addTo(map) : layer.remove();
    });
    visible.set(25 + i, true);
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.background = colours[i];
    label.append(check, swatch, document.createTextNode(captions[i]));
    box.append(label);
  }
  return true;
}

// Lines every 1, 2, 5, 10 or 30 degrees, as many as fit the view.
function drawGraticule() {
  graticule.clearLayers();
  const b = map.getBounds();
  const span = Math.max(b.getNorth() - b.getSouth(), (b.getEast() - b.getWest()) / 2);
  const step = [1, 2, 5, 10, 30].find((s) => span / s <= 12) || 30;
  const style = { color: '#8895a0', weight: 1, opacity: 0.6, interactive: false };
  const west = Math.floor(b.getWest() / step) * step;
  const east = Math.ceil(b.getEast() / step) * step;
  const south = Math.max(-90, Math.floor(b.getSouth() / step) * step);
  const north = Math.min(90, Math.ceil(b.getNorth() / step) * step);
  for (let lat = south; lat <= north; lat += step) {
    graticule.addLayer(L.polyline([[lat, west], [lat, east]], style));
  }
  for (let lon = west; lon <= east; lon += step) {
    graticule.addLayer(L.polyline([[south, lon], [north, lon]], style));
  }
}

function outlineStyle(feature, dashed) {
  const colour = feature.properties.stroke || feature.properties.colour;
  return { color: colour, weight: dashed ? 2 : 3, fill: true, fillOpacity: dashed ? 0 : 0.08,
           dashArray: dashed ? '6 6' : null };
}

export function showOutlines(geojson, colours, status, fit) {
  if (!map) return;
  for (const layer of liveLayers.values()) layer.remove();
  liveLayers = new Map();
  for (const feature of geojson.features) {
    const n = feature.properties.layer;
    feature.properties.colour = colours[n - 25];
    const layer = L.geoJSON(feature, { style: (f) => outlineStyle(f, false) });
    layer.bindTooltip(asText(`${feature.properties.name}: ${feature.properties.greatestDistanceNm} NM`));
    liveLayers.set(n, layer);
    if (visible.get(n)) layer.addTo(map);
  }
  const home = [status.station.lat, status.station.lon];
  if (!station) {
    station = L.circleMarker(home, { radius: 6, color: '#000', fillColor: '#fff', fillOpacity: 1 })
      .bindTooltip(asText('station')).addTo(map);
  }
  // Above the outlines drawn anew, whose lines end on them: their tooltips stay in reach.
  station.setLatLng(home).bringToFront();
  const f = status.furthest;
  if (f.distanceNm > 0 && f.lat !== null && f.lon !== null) {
    const t = f.texts;
    const text = `furthest: ${t.modeSId || '?'} ${t.distance} NM, ${t.altitude} ft, track ${t.track}\u00b0`;
    if (!furthest) {
      furthest = L.circleMarker([f.lat, f.lon], { radius: 5, color: '#c00', fillColor: '#f44', fillOpacity: 1,
                                                   className: 'furthest' })
        .addTo(map);
    }
    furthest.setLatLng([f.lat, f.lon]).bindTooltip(asText(text)).bringToFront();
  }
  if (fit) {
    const all = liveLayers.get(29);
    const bounds = all && all.getBounds();
    if (bounds && bounds.isValid() && bounds.getNorthEast().distanceTo(bounds.getSouthWest()) > 1000) {
      map.fitBounds(bounds, { padding: [10, 10] });
    } else {
      map.setView(home, 7);
    }
  }
}

export function showHistory(name, geojson, colours) {
  if (!map) return;
  hideHistory(name);
  for (const feature of geojson.features) {
    feature.properties.colour = colours[feature.properties.layer - 25];
  }
  const layer = L.geoJSON(geojson, { style: (f) => outlineStyle(f, true) });
  layer.bindTooltip(asText(name));
  layer.addTo(map);
  history.set(name, layer);
}

export function hideHistory(name) {
  const layer = history.get(name);
  if (layer) layer.remove();
  history.delete(name);
}

export function showComparison(geojson) {
  if (!map) return;
  hideComparison();
  comparison = L.geoJSON(geojson, { style: (f) => CompareStyles[f.properties.role] });
  comparison.eachLayer((l) => {
    const p = l.feature.properties;
    l.bindTooltip(asText(p.name ? `${p.role.toUpperCase()}: ${p.name}` : p.role));
  });
  comparison.addTo(map);
}

export function hideComparison() {
  if (comparison) comparison.remove();
  comparison = null;
}

// The ring of the band shown, thin in the band's colour; null geojson: none.
export function showHorizon(geojson, colour) {
  if (!map) return;
  if (horizon) horizon.remove();
  horizon = null;
  if (!geojson) return;
  horizon = L.geoJSON(geojson, { style: { color: colour, weight: 1.5, fill: false }, interactive: false });
  horizon.addTo(map);
}

const flat = (ll) => (Array.isArray(ll) ? ll.flatMap(flat) : [[ll.lng, ll.lat]]);

// [lon, lat] vertices of the compare view's features ({role, vertices}) and of the theoretical
// range's lines, in the order of their files.
export function comparedRings() {
  const out = [];
  if (comparison) comparison.eachLayer((l) => out.push({ role: l.feature.properties.role, vertices: flat(l.getLatLngs()) }));
  return out;
}
export function horizonLines() {
  const out = [];
  if (horizon) horizon.eachLayer((l) => out.push(flat(l.getLatLngs())));
  return out;
}

// [lon, lat] rings of what the map shows, for checking it against the service's files.
export function drawnRings(name) {
  const layers = name ? [history.get(name)] : [...liveLayers.values()];
  const out = [];
  for (const group of layers) {
    if (!group) continue;
    group.eachLayer((l) => {
      out.push({ layer: l.feature.properties.layer, vertices: flat(l.getLatLngs()) });
    });
  }
  return out;
}
