// Long texts in the real window: a mod named with 3,000 characters keeps the detail panel's switch and buttons in
// reach, and a version line of 300 characters is cut in the sidebar. Measured in the web view, not by class names.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { By } from 'selenium-webdriver';
import { makeHome, startApp, waitFor } from './harness.js';
import { makeSteamGame } from './fixtures/steam.js';
import { shot } from './page.js';

const LONG_NAME = 'W'.repeat(3000);
const LONG_VERSION = '9'.repeat(300);

describe('long texts', () => {
  let app;

  before(async () => {
    const home = makeHome();
    const { game, settings } = makeSteamGame(home);
    const folder = path.join(game, 'mods/Long');
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, 'manifest.json'), JSON.stringify({ id: 'long', name: LONG_NAME, author: '   ', version: '1.0' }));
    fs.writeFileSync(path.join(folder, 'Long.pck'), 'pck');
    const logs = path.join(path.dirname(settings), 'logs');
    fs.mkdirSync(logs, { recursive: true });
    fs.writeFileSync(path.join(logs, 'godot.log'), `Godot Engine v4.3.stable\r\nRelease Version: ${LONG_VERSION}\r\n`);
    app = await startApp({ home, env: { LANG: 'en_US.UTF-8', LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '' } });
  });
  after(async () => {
    await app?.stop();
  });

  // The element's box, the window's size and whether the page scrolls sideways.
  const boxOf = (id) =>
    app.driver.executeScript(
      `const r = document.querySelector('[data-testid="' + arguments[0] + '"]').getBoundingClientRect();
       return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, width: r.width,
                innerWidth, innerHeight, sideways: document.documentElement.scrollWidth > innerWidth };`,
      id,
    );

  it('keeps the detail panel\'s switch and buttons in the window, the whole name in a tooltip', async () => {
    const card = By.css('[data-testid="mod-card"][data-key$="/Long"]');
    await waitFor(app.driver, async () => (await app.driver.findElements(card)).length === 1);
    await app.driver.findElement(card).click();
    await waitFor(app.driver, async () => (await app.driver.findElements(By.css('[data-testid="detail-title"]'))).length === 1);
    await shot(app.driver, 'long-name-detail-en');
    for (const id of ['detail-toggle', 'detail-uninstall', 'detail-close']) {
      const box = await boxOf(id);
      assert.ok(box.top >= 0 && box.bottom <= box.innerHeight && box.right <= box.innerWidth, `${id}: ${JSON.stringify(box)}`);
      assert.equal(box.sideways, false);
    }
    const title = await app.driver.findElement(By.css('[data-testid="detail-title"]'));
    assert.equal(await title.getAttribute('title'), LONG_NAME);
    assert.ok((await boxOf('detail-title')).bottom < (await boxOf('detail-open-location')).top);
    // the status switch is in the panel's scrolling part, which keeps most of the panel's height
    await app.driver.executeScript('document.querySelector(\'[data-testid="detail-status"]\').scrollIntoView()');
    const status = await boxOf('detail-status');
    assert.ok(status.top >= 0 && status.bottom <= status.innerHeight, JSON.stringify(status));
    const facts = await app.driver.executeScript('return document.querySelector(\'[data-testid="detail-facts"]\').textContent');
    assert.match(facts, /AuthorUnknown/);
  });

  it('cuts a long version in the sidebar and keeps the whole of it in the tooltip', async () => {
    const version = By.css('[data-testid="game-version"]');
    await waitFor(app.driver, async () => (await app.driver.findElements(version)).length === 1);
    const shown = await app.driver.findElement(version).getAttribute('textContent');
    assert.equal(shown, `Game version: ${'9'.repeat(39)}…`);
    assert.equal(await app.driver.findElement(version).getAttribute('title'), LONG_VERSION);
    const box = await boxOf('game-version');
    assert.ok(box.right <= box.innerWidth && !box.sideways, JSON.stringify(box));
  });
});
