// Reading the service's JSON: paths relative to the page, so it works behind a proxy's prefix.
// The browser revalidates with the ETag (the replies say no-cache), so an unchanged answer
// costs a 304 and no transfer.
// SPDX-License-Identifier: MIT

export async function getJson(path) {
  const r = await fetch(path, { cache: 'no-cache' });
  if (!r.ok) throw new Error(`${path}: ${r.status}`);
  return r.json();
}

export async function getText(path) {
  const r = await fetch(path, { cache: 'no-cache' });
  if (!r.ok) throw new Error(`${path}: ${r.status}`);
  return r.text();
}
