// Scrolling the Mods page with 2,000 mods in the real program, once every card of the grid is drawn: the time of
// one scroll frame (the page scrolled by STEP px in each animation frame, the median of the intervals between
// frames, read in the page with performance.now()). Beside it, in the same page and scroll area: as many plain
// boxes of a card's size in the same grid, and the list view with every row drawn. The last line is the ratio of
// the grid's frame to the plain boxes' frame.
// Run by hand through bench/cardscroll (it sets up the display, the session and a private home).
import { makeHome, startApp, waitFor } from '../e2e/harness.js';
import { makeGame } from '../e2e/fixtures/mods.js';

const COUNT = Number(process.env.MODS || 2000);
const FRAMES = Number(process.env.FRAMES || 60);
const RUNS = Number(process.env.RUNS || 5);
const STEP = 120;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Scrolls the area to its end until the list shows every entry (the rest of a long list is drawn on scroll).
const DRAW_ALL = `
  const [done] = [arguments[arguments.length - 1]];
  const area = document.querySelector('[data-testid="mods-scroll"]');
  const list = () => document.querySelector('[data-testid="mod-grid"], [data-testid="mod-list"]');
  const step = () => {
    const l = list();
    if (l && +l.dataset.shown === +l.dataset.total) { area.scrollTop = 0; requestAnimationFrame(() => done(+l.dataset.shown)); return; }
    area.scrollTop = area.scrollHeight;
    setTimeout(step, 50);
  };
  step();`;

// Scrolls the area down by STEP px in each frame, from the top; resolves the frame intervals in ms.
const SCROLL_FRAMES = `
  const [selector, frames, stepPx, done] = arguments;
  const area = document.querySelector(selector);
  area.scrollTop = 0;
  const times = [];
  const frame = (now) => {
    times.push(now);
    if (times.length > frames) {
      const gaps = times.slice(1).map((t, i) => t - times[i]);
      area.scrollTop = 0;
      done(gaps);
      return;
    }
    area.scrollTop += stepPx;
    requestAnimationFrame(frame);
  };
  // two frames first, so that the jump to the top is not the first interval
  requestAnimationFrame(() => requestAnimationFrame(frame));`;

// Puts plain boxes of a card's size, in one grid of the same columns and gaps, in place of the page's scroll area.
const PLAIN_BOXES = `
  const count = arguments[0];
  const area = document.querySelector('[data-testid="mods-scroll"]');
  const card = area.querySelector('[data-testid="mod-card"]');
  const plain = document.createElement('div');
  plain.id = 'bench-plain';
  plain.className = area.className;
  const boxes = document.createElement('div');
  boxes.className = 'grid grid-cols-1 sm:grid-cols-2 lg:grid-cols-3 xl:grid-cols-4 2xl:grid-cols-5 gap-4';
  const height = card.getBoundingClientRect().height + 'px';
  for (let i = 0; i < count; i++) {
    const box = document.createElement('div');
    box.className = 'bg-white rounded-xl border-2 border-gray-200';
    box.style.height = height;
    box.textContent = 'Mod ' + i;
    boxes.appendChild(box);
  }
  plain.appendChild(boxes);
  area.style.display = 'none';
  area.parentElement.insertBefore(plain, area);`;

const REMOVE_PLAIN = `
  document.getElementById('bench-plain').remove();
  document.querySelector('[data-testid="mods-scroll"]').style.display = '';`;

const home = makeHome();
makeGame(home, COUNT);
const app = await startApp({ home });
const d = app.driver;
try {
  await d.manage().setTimeouts({ script: 300000 });
  const total = () => d.executeScript(`const g = document.querySelector('[data-testid="mod-grid"]'); return g ? +g.dataset.total : 0;`);
  await waitFor(d, async () => (await total()) === COUNT, 120000);
  const drawnCards = await d.executeAsyncScript(DRAW_ALL);

  const grid = [];
  const plain = [];
  for (let i = 0; i < RUNS; i++) {
    grid.push(median(await d.executeAsyncScript(SCROLL_FRAMES, '[data-testid="mods-scroll"]', FRAMES, STEP)));
    await d.executeScript(PLAIN_BOXES, COUNT);
    plain.push(median(await d.executeAsyncScript(SCROLL_FRAMES, '#bench-plain', FRAMES, STEP)));
    await d.executeScript(REMOVE_PLAIN);
  }

  await d.findElement({ css: '[data-testid="view-list"]' }).click();
  await waitFor(d, () => d.executeScript('return !!document.querySelector(\'[data-testid="mod-list"]\')'), 30000);
  const drawnRows = await d.executeAsyncScript(DRAW_ALL);
  const list = [];
  for (let i = 0; i < RUNS; i++) list.push(median(await d.executeAsyncScript(SCROLL_FRAMES, '[data-testid="mods-scroll"]', FRAMES, STEP)));

  const f = (x) => `${x.toFixed(1)} ms`;
  console.log(`mods: ${COUNT} (cards drawn: ${drawnCards}, rows drawn: ${drawnRows}), runs: ${RUNS} of ${FRAMES} frames, ${STEP} px a frame`);
  const [g, p, l] = [median(grid), median(plain), median(list)];
  console.log(`card grid: scroll frame median ${f(g)}; plain card boxes: ${f(p)}; list view: ${f(l)}`);
  console.log(`ratio: ${(g / p).toFixed(2)} (goal <= 1.25)`);
} finally {
  await app.stop();
}
