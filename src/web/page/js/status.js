// The status panel: lamp, rate line, counters, filter, auto-save, uptime, furthest contact.
// SPDX-License-Identifier: MIT

const $ = (id) => document.getElementById(id);

function duration(seconds) {
  const d = Math.floor(seconds / 86400);
  const h = Math.floor((seconds % 86400) / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = seconds % 60;
  const hms = [h, m, s].map((v) => String(v).padStart(2, '0')).join(':');
  return d > 0 ? `${d} d ${hms}` : hms;
}

export function showStatus(st) {
  const lamp = $('lamp');
  lamp.classList.toggle('on', st.connected);
  lamp.classList.toggle('off', !st.connected);
  lamp.title = st.connected ? 'feed connected' : 'feed not connected';
  $('feed').textContent = `${st.feed} ${st.connected ? 'connected' : 'not connected'}`;
  $('uptime').textContent = `up ${duration(st.secondsSinceStart)}`;
  $('s-rate').textContent = String(st.msgRate);
  $('s-total').textContent = st.totalText;
  $('s-ignored').textContent = st.ignoredText;
  $('s-filter').textContent = st.filter;
  $('s-autosave').textContent = st.nextAutoSave;
  $('rate-line').textContent = st.rateLine;
  for (const [key, text] of Object.entries(st.furthest.texts)) {
    const el = $(`c-${key}`);
    if (el) el.textContent = text;
  }
}

export function showOffline(error) {
  const lamp = $('lamp');
  lamp.classList.remove('on');
  lamp.classList.add('off');
  $('feed').textContent = `service not answering (${error.message})`;
}
