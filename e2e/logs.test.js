// The Logs page in the real program, with the logs in the fixture game's Proton prefix: the counts, the chooser,
// paging by 2000 lines, the level filter and the search. Both languages; screenshots go to build/e2e-screenshots.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { LOG_LINES, writeLogs } from './fixtures/saves.js';
import { makeSteamGame } from './fixtures/steam.js';
import { click, drawnScreenshot, makeHome, startApp, waitFor } from './harness.js';

const shots = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', 'build', 'e2e-screenshots');

const TEXTS = {
  en: {
    env: 'en_US.UTF-8',
    counts: '450 error(s) · 578 warning(s)',
    more: (n) => `${n} more lines — click to load more`,
    oldCounts: '1 warning(s)',
    placeholder: 'Search logs...',
  },
  zh: {
    env: 'zh_CN.UTF-8',
    counts: '450 个错误 · 578 个警告',
    more: (n) => `还有 ${n} 行，点击加载更多`,
    oldCounts: '1 个警告',
    placeholder: '搜索日志...',
  },
};

for (const [lang, t] of Object.entries(TEXTS)) {
  describe(`the Logs page (${lang})`, () => {
    let app;
    const d = () => app.driver;
    const el = (id) => d().findElement(By.css(`[data-testid="${id}"]`));
    const text = (id) => d().executeScript(`return document.querySelector('[data-testid="${id}"]')?.textContent ?? null`);
    const rows = () => d().executeScript(`return [...document.querySelectorAll('[data-testid="log-lines"] > div')].map((e) => e.textContent)`);
    const rowCount = () => d().executeScript(`return document.querySelectorAll('[data-testid="log-lines"] > div').length`);
    const shot = async (name) => {
      fs.mkdirSync(shots, { recursive: true });
      fs.writeFileSync(path.join(shots, `${name}.png`), await drawnScreenshot(d()), 'base64');
    };

    before(async () => {
      const home = makeHome();
      const { settings } = makeSteamGame(home);
      writeLogs(path.dirname(settings));
      app = await startApp({ home, env: { LANG: t.env, LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '' } });
      await click(d(), '[data-testid="nav-logs"]');
      await waitFor(d(), async () => (await rowCount()) > 0);
    });
    after(async () => {
      await app?.stop();
    });

    it('shows the newest log: its counts, the chooser, the first 2000 lines and the rest on request', async () => {
      assert.equal(await text('log-counts'), t.counts);
      assert.equal(await el('log-file').getAttribute('value'), 'godot.log');
      const options = await d().executeScript(`return [...document.querySelectorAll('[data-testid="log-file"] option')].map((o) => o.value)`);
      assert.deepEqual(options, ['godot.log', 'godot2026-02-01T09.00.00.log']);
      assert.equal(await rowCount(), 2000);
      assert.equal(await text('log-load-more'), t.more(LOG_LINES - 2000));
      assert.equal(await el('log-search').getAttribute('placeholder'), t.placeholder);
      await shot(`logs-${lang}`);
      await click(d(), '[data-testid="log-load-more"]');
      await waitFor(d(), async () => (await rowCount()) === 4000);
      assert.equal(await text('log-load-more'), t.more(LOG_LINES - 4000));
    });

    it('keeps the columns of the monospace lines: no ligatures ("official" is as wide as "oxxxxxxl")', async () => {
      const widths = await d().executeScript(`
        const box = document.querySelector('[data-testid="log-lines"] div');
        return ['official', 'oxxxxxxl', 'fflffi->', 'oxxxxxxx'].map((word) => {
          const probe = document.createElement('span');
          probe.textContent = word;
          box.appendChild(probe);
          const width = probe.getBoundingClientRect().width;
          probe.remove();
          return width;
        });`);
      // the machine's monospace font may draw no ligatures anyway: the style itself is checked too
      const ligatures = await d().executeScript(`return getComputedStyle(document.querySelector('[data-testid="log-lines"]')).fontVariantLigatures`);
      assert.equal(ligatures, 'none');
      assert.equal(widths[0], widths[1], JSON.stringify(widths));
      assert.equal(widths[2], widths[3], JSON.stringify(widths));
    });

    it('filters by level and searches in any letter case, numbering the lines shown from 1', async () => {
      await click(d(), '[data-testid="log-level-error"]');
      await waitFor(d(), async () => (await rowCount()) === 450);
      const errors = await rows();
      assert.ok(errors.every((r) => r.includes('[ERROR]')));
      assert.equal(errors[0], '  1[ERROR] Mod Foo failed at step 10');
      assert.equal(await text('log-load-more'), null);
      await el('log-search').sendKeys('FOO FAILED AT STEP 45');
      await waitFor(d(), async () => (await rowCount()) === 2);
      assert.deepEqual(await rows(), ['  1[ERROR] Mod Foo failed at step 450', '  2[ERROR] Mod Foo failed at step 4500']);
      await shot(`logs-search-${lang}`);
      assert.equal(await text('log-counts'), t.counts); // counts stay those of the whole log

      await el('log-search').sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
      await click(d(), '[data-testid="log-level-warn"]');
      await waitFor(d(), async () => (await rowCount()) === 1028);
      assert.equal(await text('log-load-more'), null);
    });

    it('reads another log from the chooser', async () => {
      // The chooser is a drop-down: the arrow key picks the next file, as a player may do.
      await el('log-file').sendKeys(Key.ARROW_DOWN);
      await waitFor(d(), async () => (await text('log-counts')) === t.oldCounts);
      assert.deepEqual(await rows(), ['  1[WARN] old warning']);
      await click(d(), '[data-testid="log-level-all"]');
      await waitFor(d(), async () => (await rowCount()) === 3);
    });
  });
}
