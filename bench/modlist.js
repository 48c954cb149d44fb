// The Mods page with 2,000 mods in the real program: from the mods_scan reply to the list painted, and from a
// keystroke in the search box to the filtered list painted (median of RUNS each, read in the page with
// performance.now()). Beside each figure: the same page painting 2,000 plain text rows built with the DOM. The last
// line is the ratio of the list's time to the plain rows'.
// Run by hand through bench/modlist (it sets up the display, the session and a private home).
import { makeHome, startApp, waitFor } from '../e2e/harness.js';
import { makeGame } from '../e2e/fixtures/mods.js';

const COUNT = Number(process.env.MODS || 2000);
const RUNS = Number(process.env.RUNS || 10);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// In the page: true once the grid holds `count` entries and has drawn its first part (the rest is drawn on scroll).
const DRAWN = `
  window.__benchDrawn = (count) => {
    const g = document.querySelector('[data-testid="mod-grid"]');
    return !!g && +g.dataset.total === count &&
      document.querySelectorAll('[data-testid="mod-card"]').length === +g.dataset.shown;
  };`;

// Resolves, in the page, the time from the scan reply to the frame after the grid shows `count` entries.
const SCAN_TO_PAINT = `
  const [count, done] = [arguments[0], arguments[arguments.length - 1]];
  const api = window.api;
  const scan = api.scanMods;
  let t0 = 0;
  api.scanMods = () => scan().then((r) => { t0 = performance.now(); return r; });
  const overlay = () => !!document.querySelector('[data-testid="loading-overlay"]');
  document.querySelector('[data-testid="btn-refresh"]').click();
  const poll = () => {
    if (t0 && window.__benchDrawn(count) && !overlay()) {
      requestAnimationFrame(() => { api.scanMods = scan; done(performance.now() - t0); });
    } else requestAnimationFrame(poll);
  };
  requestAnimationFrame(poll);`;

// Arms a keydown listener on the search box; the result is the time to the frame after the grid shows the `count`
// matching entries.
const ARM_KEYSTROKE = `
  const count = arguments[0];
  window.__benchKey = null;
  const box = document.querySelector('[data-testid="search"]');
  box.addEventListener('keydown', () => {
    const t0 = performance.now();
    const poll = () => {
      if (window.__benchDrawn(count)) requestAnimationFrame(() => { window.__benchKey = performance.now() - t0; });
      else requestAnimationFrame(poll);
    };
    requestAnimationFrame(poll);
  }, { once: true });`;

// The reference: as many plain rows appended to the page, timed to the next frame.
const PLAIN_ROWS = `
  const [count, done] = [arguments[0], arguments[arguments.length - 1]];
  const t0 = performance.now();
  const box = document.createElement('div');
  for (let i = 0; i < count; i++) {
    const row = document.createElement('div');
    row.textContent = 'Mod ' + i;
    box.appendChild(row);
  }
  document.body.appendChild(box);
  requestAnimationFrame(() => requestAnimationFrame(() => { const t = performance.now() - t0; box.remove(); done(t); }));`;

const home = makeHome();
makeGame(home, COUNT);
const app = await startApp({ home });
const d = app.driver;
try {
  await d.manage().setTimeouts({ script: 120000 });
  await d.executeScript(DRAWN);
  const total = () => d.executeScript(`const g = document.querySelector('[data-testid="mod-grid"]'); return g ? +g.dataset.total : 0;`);
  await waitFor(d, async () => (await total()) === COUNT, 120000);

  const scan = [];
  const plain = [];
  for (let i = 0; i < RUNS; i++) {
    scan.push(await d.executeAsyncScript(SCAN_TO_PAINT, COUNT));
    plain.push(await d.executeAsyncScript(PLAIN_ROWS, COUNT));
  }

  // the entries whose name, id or author holds a "1", as the search box finds them
  const box = await d.findElement({ css: '[data-testid="search"]' });
  const expected = await d.executeScript(
    `return JSON.parse(localStorage.getItem('asltmm.cachedMods')).filter((m) => [m.name, m.id, m.author || ''].join(' ').toLowerCase().includes('1')).length`,
  );
  const keys = [];
  for (let i = 0; i < RUNS; i++) {
    await d.executeScript(ARM_KEYSTROKE, expected);
    await box.sendKeys('1');
    await waitFor(d, () => d.executeScript('return window.__benchKey !== null'), 30000);
    keys.push(await d.executeScript('return window.__benchKey'));
    await box.sendKeys('\uE003');
    await waitFor(d, async () => (await total()) === COUNT, 30000);
  }
  const f = (x) => `${x.toFixed(1)} ms`;
  console.log(`mods: ${COUNT}, runs: ${RUNS}`);
  const [s, p, k] = [median(scan), median(plain), median(keys)];
  console.log(`scan reply -> list painted: median ${f(s)} (goal <= 100 ms); plain DOM rows: ${f(p)}`);
  console.log(`keystroke -> filtered list (${expected} entries, the first part drawn) painted: median ${f(k)} (goal <= 33 ms)`);
  console.log(`keystroke / plain DOM rows: ${(k / p).toFixed(2)}`);
  console.log(`ratio: ${(s / p).toFixed(2)}`);
} finally {
  await app.stop();
}
