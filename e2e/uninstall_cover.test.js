// Uninstalling and covers in the real program, as a player meets them: a Workshop item unsubscribed from its detail
// panel through the Steam helper (the fake Steam client library), a folder mod uninstalled, and a cover picked from
// the detail panel in the real GTK file dialog (answered by title with xdotool under openbox) shown on its card.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { makeSteamGame } from './fixtures/steam.js';
import { click, exe, makeHome, startApp, startWindowManager, waitFor } from './harness.js';
import { countOf, shot } from './page.js';

const fakeSteam = path.join(path.dirname(exe), 'fake-steam-complete');
// A 32 x 18 picture of teal and purple stripes.
const picture = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAACAAAAASCAIAAAC1qksFAAAAQUlEQVR42mMQWTANjipsTsARtcQZaGo6kMtAU9OhFtDOdJAFNDUdxQIaxTYDTU2H' +
    'WkDTlMowmg9G88FoPhgG+QAAer8e7sMOIwsAAAAASUVORK5CYII=',
  'base64',
);

const card = (key) => `[data-testid="mod-card"][data-key*="${key}"]`;

const textOf = (driver, css) =>
  driver.executeScript('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', css);

// Opens the mod's detail panel from its card.
async function openPanel(driver, key, title) {
  await click(driver, card(key));
  await waitFor(driver, async () => (await countOf(driver, '[data-testid="detail-panel"]')) === 1);
  await waitFor(driver, async () => (await textOf(driver, '[data-testid="detail-title"]')) === title);
}

// Opens the mod's detail panel from its card and confirms its uninstall; the footer's button says what it does.
async function uninstallFromPanel(driver, key, title, label) {
  await openPanel(driver, key, title);
  assert.match(await textOf(driver, '[data-testid="detail-uninstall"]'), label);
  // The toast of an earlier action sits over the panel's footer for its 3 s, as it would for a player.
  await waitFor(driver, async () => (await countOf(driver, '[data-testid="toast"]')) === 0);
  await click(driver, '[data-testid="detail-uninstall"]');
  await click(driver, '[role="dialog"] button');
  await waitFor(driver, async () => (await countOf(driver, card(key))) === 0);
}

// Answers the file dialog with this title: it is found by its title, given the focus, and the path is typed into
// its location field.
function answerFileDialog(title, file) {
  const found = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--name', `^${title}$`], {
    encoding: 'utf8',
    timeout: 15000,
  });
  const id = found.trim().split('\n')[0];
  execFileSync('xdotool', ['windowactivate', '--sync', id], { timeout: 5000 });
  execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+l'], { timeout: 5000 });
  execFileSync('xdotool', ['type', '--delay', '20', file], { timeout: 15000 });
  // The first Return may only take the location field's completion; the dialog closes on the next.
  for (let i = 0; i < 5 && dialogOpen(title); ++i) {
    execFileSync('sleep', ['0.5']);
    execFileSync('xdotool', ['key', 'Return'], { timeout: 5000 });
  }
}

function dialogOpen(title) {
  try {
    execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { timeout: 5000 });
    return true;
  } catch {
    return false; // xdotool exits 1 when no window matches
  }
}

describe('uninstalling and covers', () => {
  let stopWindowManager;
  let app;
  let fixture;
  let log;
  let library;
  before(async () => {
    stopWindowManager = await startWindowManager();
    const home = makeHome();
    fixture = makeSteamGame(home);
    library = path.join(home, '.local/share/Steam');
    fs.writeFileSync(
      fixture.settings,
      JSON.stringify({
        schema_version: 4,
        mod_settings: { mod_list: [{ id: 'ws', source: 2, is_enabled: true }] },
        modFiles: [{ id: 'ws', source: 2 }, { id: 'ws', source: 1 }, { id: 'alpha', source: 2 }],
      }),
    );
    log = path.join(home, 'steam-calls.log');
    app = await startApp({
      home,
      env: { LD_LIBRARY_PATH: fakeSteam, ASLTMM_FAKE_STEAM: '', ASLTMM_FAKE_STEAM_LOG: log },
    });
    await waitFor(app.driver, async () => (await countOf(app.driver, card('555'))) === 1);
  });
  after(async () => {
    await app?.stop();
    stopWindowManager?.();
  });

  it('unsubscribing from the detail panel drops the Workshop item from the list and modFiles', async () => {
    const d = app.driver;
    await uninstallFromPanel(d, '555', 'Workshop', /^(Unsubscribe|取消订阅)$/);
    assert.match(fs.readFileSync(log, 'utf8'), /^UnsubscribeItem 555$/m);
    const saved = JSON.parse(fs.readFileSync(fixture.settings, 'utf8'));
    assert.deepEqual(saved.modFiles, [{ id: 'ws', source: 1 }, { id: 'alpha', source: 2 }]);
    assert.deepEqual(saved.mod_settings.mod_list, [{ id: 'ws', is_enabled: true, source: 2 }]);
    // The fake library does not delete the item's folder; Steam would, so the reply alone dropped it.
    const item = path.join(library, 'steamapps/workshop/content/2417736/555');
    assert.ok(fs.existsSync(item));
    await shot(d, 'uninstall-workshop');
    fs.rmSync(item, { recursive: true });
  });

  it('uninstalls a folder mod from its detail panel', async () => {
    const d = app.driver;
    await uninstallFromPanel(d, 'mods/Alpha', 'Alpha', /^(Uninstall mod|卸载 MOD)$/);
    assert.equal(fs.existsSync(path.join(fixture.game, 'mods/Alpha')), false);
    const names = await d.executeScript(
      `return [...document.querySelectorAll('[data-testid="mod-card"] [data-testid="mod-title"]')].map((e) => e.textContent)`,
    );
    assert.deepEqual(names.sort(), ['Old', 'Solo']);
  });

  it('shows a cover picked in the file dialog of the detail panel on its card', async () => {
    const d = app.driver;
    const file = path.join(app.home, 'Pictures', 'stripes.png');
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, picture);
    await openPanel(d, 'Solo.json', 'Solo');
    assert.equal(await countOf(d, '[data-testid="detail-cover-remove"]'), 0);
    await click(d, '[data-testid="detail-cover-set"]');
    answerFileDialog('选择头图', file);
    const cover = path.join(fixture.game, 'mods_disabled/Solo.cover.png');
    await waitFor(d, () => fs.existsSync(cover));
    assert.deepEqual(fs.readFileSync(cover), picture);

    // The panel rescans after the cover is set: the card and the panel's preview show it.
    const url = `data:image/png;base64,${picture.toString('base64')}`;
    const img = `document.querySelector('${card('Solo.json')} img')`;
    await waitFor(d, () => d.executeScript(`const i = ${img}; return !!i && i.complete && i.naturalWidth === 32;`));
    assert.equal(await d.executeScript(`return ${img}.src`), url);
    await waitFor(d, async () => (await countOf(d, '[data-testid="detail-cover-remove"]')) === 1);
    assert.equal(await d.executeScript(`return document.querySelector('[data-testid="detail-cover-preview"]').src`), url);
    await shot(d, 'cover-on-card');
  });
});
