// What the drivers of the real-window tests share: notes to the dashboard
// server (`/__test/notes`), which the run inside the lab (inner.mjs) reads
// and answers, waits on the page's own state, and clicks as a person makes
// them. A driver is bundled with the web client and runs in its page.

const STEP_LIMIT_MS = 90000;
const POLL_MS = 100;

export const note = (n) => fetch('/__test/notes', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(n) });
export const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

/** Polls `check` until it gives something truthy; throws after the step limit. */
export async function until(what, check) {
  const end = Date.now() + STEP_LIMIT_MS;
  while (Date.now() < end) {
    const value = await check();
    if (value) return value;
    await sleep(POLL_MS);
  }
  throw new Error(`timed out waiting for ${what}`);
}

export const click = (selector) => {
  const el = document.querySelector(selector);
  if (!el) throw new Error(`nothing to click at ${selector}`);
  el.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
};

export const toasts = () => [...document.querySelectorAll('#toast-stack .toast-body')].map((t) => t.textContent.trim());

let asked = 0;
/** Posts a question to the run outside the page and waits for its answer note. */
export async function ask(question) {
  asked += 1;
  const id = `q${asked}`;
  await note({ ...question, ask: id });
  return until(`the answer to ${JSON.stringify(question)}`, async () => {
    const { notes } = await (await fetch('/__test/notes')).json();
    return notes.find((n) => n.answer === id);
  });
}

// Lets transitions end before a picture; no check depends on it.
const SHOT_SETTLE_MS = 1000;
const frame = () => new Promise((resolve) => { requestAnimationFrame(() => resolve()); });

/** A screenshot of the whole display, once the page has painted what it shows now. */
export async function shot(name) {
  await sleep(SHOT_SETTLE_MS);
  await frame();
  await frame();
  await ask({ shot: name });
}
