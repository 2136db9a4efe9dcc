// A test driver bundled with the web client for the update test in the real
// window. It follows the update banner as a person would: it reads what the
// banner offers and asks the outer run (update-inner.mjs) to click the
// install button with the real pointer. Two refused packages come first (the
// run serves their manifests when asked), then the good one, which restarts
// the program; the restarted program loads this driver again, which then
// reports from the new process. Notes go to the dashboard server
// (`/__test/notes`); a note with `ask` is a request that the outer run
// answers with a note `{ answer: id, ... }`.
import './main.js';
import { state } from './state.js';

const STEP_LIMIT_MS = 90000;
const SHOT_SETTLE_MS = 800;
const INSTALL = '#durudadaz-update-banner [data-action="install-companion-update"]';

const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });
const note = (n) => fetch('/__test/notes', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(n) });
const notes = async () => (await (await fetch('/__test/notes')).json()).notes;
async function until(what, check) {
  const end = Date.now() + STEP_LIMIT_MS;
  while (Date.now() < end) {
    const value = await check();
    if (value) return value;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}`);
}

let asked = 0;
/** Asks the outer run for something and waits for its answer. */
async function ask(what, details = {}) {
  asked += 1;
  const id = `${Date.now()}-${asked}`;
  await note({ ask: what, id, ...details });
  return until(`the answer to ${what}`, async () => (await notes()).find((n) => n.answer === id));
}

const banner = () => document.getElementById('durudadaz-update-banner');
// The banner's sentence and each of its actions, " | " between them.
const bannerText = () => (banner() && !banner().hidden
  ? [...banner().querySelectorAll('.durudadaz-update-banner-text, .durudadaz-update-banner-actions > *')].map((e) => e.textContent.replace(/\s+/g, ' ').trim()).join(' | ')
  : '');
const toastBodies = () => [...document.querySelectorAll('#toast-stack .toast-body')];
const toasts = () => toastBodies().map((t) => t.textContent.trim());
const shot = async (name) => {
  await sleep(SHOT_SETTLE_MS);
  await ask('shot', { name });
};

// Where the page sits on the screen: the run moves the pointer to a known
// point and the page reads where that lands in its own coordinates.
let pointer = null;
document.addEventListener('mousemove', (e) => { pointer = { x: e.clientX, y: e.clientY }; }, true);
let offset = null;
async function calibrate() {
  const answer = await ask('point');
  const seen = await until('the pointer over the page', () => pointer);
  offset = { x: answer.x - seen.x, y: answer.y - seen.y };
}

/** Clicks the middle of the element at `selector` with the real pointer. */
async function click(selector) {
  const el = await until(selector, () => document.querySelector(selector));
  el.scrollIntoView({ block: 'center' });
  const r = el.getBoundingClientRect();
  await ask('click', { x: Math.round(offset.x + r.left + r.width / 2), y: Math.round(offset.y + r.top + r.height / 2) });
}

// Every label the install button shows, in order, as the progress arrives;
// each goes out at once, since the restart may cut the page short.
const labels = [];
new MutationObserver(() => {
  for (const b of document.querySelectorAll(INSTALL)) {
    const text = b.textContent.trim();
    if (labels[labels.length - 1] === text) continue;
    labels.push(text);
    // Sent without waiting, so they may arrive out of order: seq says it.
    void note({ label: text, seq: labels.length });
  }
}).observe(document.body, { subtree: true, childList: true, characterData: true });

async function refused(kind) {
  await ask('serve', { manifest: kind });
  // The stack holds a few toasts at a time: a new one is a new element.
  const before = new Set(toastBodies());
  window.__corvantisCheckForUpdates(true);
  await until('the banner offering v0.1.16', () => bannerText().includes('v0.1.16 is available') && !state.durudadazUpdateChecking);
  await click(INSTALL);
  const failure = await until('the failure toast', () => toastBodies().filter((t) => !before.has(t)).map((t) => t.textContent.trim()).find((t) => t.startsWith('In-app update failed')));
  await until('the banner after the failure', () => document.querySelector(INSTALL) && !state.durudadazUpdateInstalling);
  await shot(`refused-${kind}`);
  const files = await ask('files');
  await note({ step: 'refused', kind, toast: failure, banner: bannerText(), files });
}

async function firstRun() {
  await until('the first render', () => document.querySelector('#main-content [data-view]'));
  await until('the update banner', () => bannerText() && document.querySelector(INSTALL));
  await calibrate();
  await note({ step: 'offered', banner: bannerText(), label: document.querySelector(INSTALL).textContent.trim() });
  await shot('offered');
  await refused('bad-signature');
  await refused('old-package');
  await ask('serve', { manifest: 'good' });
  await note({ step: 'installing', at: Date.now() });
  await click(INSTALL);
  await until('the download under way', () => labels.some((l) => /^Downloading… [1-9]/.test(l)));
  await shot('progress');
  // The program restarts now; whatever runs after this may be cut short.
  await until('the install', () => labels.includes('Restarting…'));
  await note({ step: 'installed', toasts: toasts() });
}

async function afterRestart(before) {
  await until('the first render', () => document.querySelector('#main-content [data-view]'));
  const diagnostics = await window.__CORVANTIS__.core.invoke('get_durudadaz_diagnostics');
  await shot('restarted');
  await note({ step: 'restarted', executable_path: diagnostics.executable_path, uptime_sec: diagnostics.uptime_sec, banner: bannerText(), since_install_ms: Date.now() - before.at });
}

(async () => {
  const installing = (await notes()).find((n) => n.step === 'installing');
  if (installing) await afterRestart(installing);
  else await firstRun();
})().then(
  () => note({ done: true }),
  (err) => note({ error: err instanceof Error ? `${err.message}\n${err.stack}` : String(err) }),
);
