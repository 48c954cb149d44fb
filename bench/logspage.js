// The Logs page in the real program with a generated 100,000-line game log (about 8 MB, of which the page gets the
// last 512 KiB): from choosing the log in the chooser to its first 2,000 lines painted, from a click on "Errors
// only" to the error lines painted, and from a keystroke in the search box to the matching lines painted (median of
// RUNS each, read in the page with performance.now()). Beside each figure: the same rows built as plain DOM
// elements and painted. Run by hand through bench/logspage (it sets up the display, the session and a private home).
import fs from 'node:fs';
import path from 'node:path';
import { makeHome, startApp, waitFor } from '../e2e/harness.js';
import { makeSteamGame } from '../e2e/fixtures/steam.js';

const LINES = Number(process.env.LINES || 100000);
const RUNS = Number(process.env.RUNS || 10);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Lines like the game's: 5 % errors, 10 % warnings, the rest info lines and engine output; about 80 bytes each,
// with a time and a thread number.
function logLine(i) {
  const mod = `Mod${i % 60}`;
  const r = (i * 7919) % 100;
  const time = `${String(Math.floor(i / 3600) % 24).padStart(2, '0')}:${String(Math.floor(i / 60) % 60).padStart(2, '0')}:${String(i % 60).padStart(2, '0')} T${i % 8}`;
  if (r < 5) return `[ERROR] ${time} Script error in res://mods/${mod}/${mod}.dll: NullReferenceException at ${i}`;
  if (r < 15) return `[WARN] ${time} Slow resource load: mods/${mod}/textures.pck took ${i % 900} ms`;
  if (r < 35) return `[INFO] ${time} Entered zone ${i % 40} of the lattice, loading ${i % 300} assets`;
  if (r < 50) return `${time} Godot: rendering frame ${i} with ${i % 128} draw calls, budget ok`;
  return `[INFO] ${time} Loaded resource res://mods/${mod}/asset_${i}.tres in ${i % 50} ms`;
}

const home = makeHome();
const { settings } = makeSteamGame(home);
const logs = path.join(path.dirname(settings), 'logs');
fs.mkdirSync(logs, { recursive: true });
fs.writeFileSync(path.join(logs, 'godot.log'), Array.from({ length: LINES }, (_, i) => logLine(i + 1)).join('\n') + '\n');
fs.writeFileSync(path.join(logs, 'godot2026-01-01T10.00.00.log'), '[INFO] a short earlier run\n');
fs.utimesSync(path.join(logs, 'godot2026-01-01T10.00.00.log'), new Date('2026-01-01'), new Date('2026-01-01'));
const logBytes = fs.statSync(path.join(logs, 'godot.log')).size;

// In the page: the drawn rows, and a wait for a condition on them followed by the frame that shows them.
const HELPERS = `
  window.__rows = () => document.querySelectorAll('[data-testid="log-lines"] > div');
  window.__paintedWhen = (ok, t0, done) => {
    const poll = () => (ok() ? requestAnimationFrame(() => done(performance.now() - t0)) : requestAnimationFrame(poll));
    requestAnimationFrame(poll);
  };
  window.__shows = (count, first) => () => { const r = window.__rows(); return r.length === count && r[0] && r[0].textContent === first; };`;

// Chooses a file in the chooser as a player's pick does (a change event), timed to the rows painted.
const CHOOSE = `
  const [name, count, first, done] = arguments;
  const select = document.querySelector('[data-testid="log-file"]');
  const t0 = performance.now();
  select.value = name;
  select.dispatchEvent(new Event('change', { bubbles: true }));
  window.__paintedWhen(window.__shows(count, first), t0, done);`;

const CLICK = `
  const [id, count, first, done] = arguments;
  const t0 = performance.now();
  document.querySelector('[data-testid="' + id + '"]').click();
  window.__paintedWhen(window.__shows(count, first), t0, done);`;

// Arms a keydown listener on the search box; the result is the time to the matching rows painted.
const ARM_KEYSTROKE = `
  const [count, first] = arguments;
  window.__benchKey = null;
  document.querySelector('[data-testid="log-search"]').addEventListener('keydown', () => {
    window.__paintedWhen(window.__shows(count, first), performance.now(), (t) => { window.__benchKey = t; });
  }, { once: true });`;

// The reference: the same rows (number and text, the same elements and classes) built as plain DOM in a list of the
// same kind put in place of the page's own, timed to the frame that shows them.
const PLAIN_ROWS = `
  const [lines, done] = arguments;
  const tone = (l) => l.includes('[ERROR]') ? 'text-red-700 bg-red-50' : l.includes('[WARN]') ? 'text-amber-700 bg-amber-50'
    : l.includes('[INFO]') ? 'text-gray-600' : 'text-gray-400';
  const list = document.querySelector('[data-testid="log-lines"]');
  const t0 = performance.now();
  const box = document.createElement('div');
  box.className = list.className;
  for (let i = 0; i < lines.length; i++) {
    const row = document.createElement('div');
    row.className = 'whitespace-pre-wrap break-all px-3 ' + tone(lines[i]);
    const num = document.createElement('span');
    num.className = 'select-none text-gray-400 mr-3';
    num.textContent = String(i + 1).padStart(3, ' ');
    row.appendChild(num);
    row.appendChild(document.createTextNode(lines[i]));
    box.appendChild(row);
  }
  list.parentNode.insertBefore(box, list);
  list.style.display = 'none';
  requestAnimationFrame(() => requestAnimationFrame(() => {
    const t = performance.now() - t0; box.remove(); list.style.display = ''; done(t);
  }));`;

const app = await startApp({ home });
const d = app.driver;
try {
  await d.manage().setTimeouts({ script: 120000 });
  await d.findElement({ css: '[data-testid="nav-logs"]' }).click();
  await waitFor(d, () => d.executeScript('return document.querySelectorAll(\'[data-testid="log-lines"] > div\').length === 2000'), 60000);
  await d.executeScript(HELPERS);

  // What the page gets and shows, worked out from the same text the back end sends.
  const text = await d.executeAsyncScript('const done = arguments[0]; window.api.readLog("godot.log").then(done);');
  const lines = text.split('\n');
  const shown = (kept) => kept.slice(0, 2000);
  const numbered = (kept) => `${String(1).padStart(3, ' ')}${kept[0]}`;
  const all = shown(lines);
  const errors = shown(lines.filter((l) => l.includes('[ERROR]')));
  const searched = shown(lines.filter((l) => l.toLowerCase().includes('z')));

  const small = '[INFO] a short earlier run';
  const choose = [], errorsOnly = [], keys = [];
  const ref = { choose: [], errors: [], keys: [] };
  const box = await d.findElement({ css: '[data-testid="log-search"]' });
  for (let i = 0; i < RUNS; i++) {
    await d.executeAsyncScript(CHOOSE, 'godot2026-01-01T10.00.00.log', 2, `  1${small}`);
    choose.push(await d.executeAsyncScript(CHOOSE, 'godot.log', all.length, numbered(all)));
    ref.choose.push(await d.executeAsyncScript(PLAIN_ROWS, all));

    errorsOnly.push(await d.executeAsyncScript(CLICK, 'log-level-error', errors.length, numbered(errors)));
    ref.errors.push(await d.executeAsyncScript(PLAIN_ROWS, errors));
    await d.executeAsyncScript(CLICK, 'log-level-all', all.length, numbered(all));

    await d.executeScript(ARM_KEYSTROKE, searched.length, numbered(searched));
    await box.sendKeys('z');
    await waitFor(d, () => d.executeScript('return window.__benchKey !== null'), 30000);
    keys.push(await d.executeScript('return window.__benchKey'));
    ref.keys.push(await d.executeAsyncScript(PLAIN_ROWS, searched));
    await box.sendKeys('\uE003');
    await waitFor(d, () => d.executeScript('const r = window.__rows(); return r.length === 2000 && r[0].textContent === arguments[0];', numbered(all)), 30000);
  }
  const ipc = [];
  for (let i = 0; i < RUNS; i++)
    ipc.push(await d.executeAsyncScript('const done = arguments[0]; const t0 = performance.now(); window.api.readLog("godot.log").then(() => done(performance.now() - t0));'));
  const f = (x) => `${x.toFixed(1)} ms`;
  console.log(`readLog alone: median ${f(median(ipc))}`);
  const line = (what, xs, refs, goal) =>
    console.log(`${what}: median ${f(median(xs))} (goal <= ${goal} ms); plain DOM, same rows: ${f(median(refs))}; ratio ${(median(xs) / median(refs)).toFixed(2)} (goal <= 2)`);
  console.log(`log: ${LINES} lines, ${(logBytes / 1e6).toFixed(1)} MB; the page gets ${lines.length} lines (${(text.length / 1024).toFixed(0)} K characters); runs: ${RUNS}`);
  line(`choose the log -> ${all.length} lines painted`, choose, ref.choose, 300);
  line(`"Errors only" -> ${errors.length} lines painted`, errorsOnly, ref.errors, 100);
  line(`keystroke "z" -> ${searched.length} lines painted`, keys, ref.keys, 100);
} finally {
  await app.stop();
}
