// The Mods page in the real program: a fixture game of 30 mods is listed, switched, filtered, sorted, extended by a
// dropped ZIP and kept in a profile; a second start shows the cached list and the profiles again.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { Key } from 'selenium-webdriver';
import { click, makeHome, startApp, waitFor } from './harness.js';
import { makeGame, makeModZip } from './fixtures/mods.js';
import { byTestId, countOf, dialogText, pressDialogButton, setLanguage, shot, toastText } from './page.js';

const COUNT = 30;

const count = (driver, testId) => countOf(driver, `[data-testid="${testId}"]`);
// The entries the grid or the list holds (it draws the first of them at once and the rest on scroll).
async function listed(driver) {
  return driver.executeScript(`const g = document.querySelector('[data-testid="mod-grid"], [data-testid="mod-list"]');
    return g ? +g.dataset.total : 0;`);
}
const text = (driver, id) => byTestId(driver, id).getText();
const toggleOf = (row, key) => `[data-testid="${row}"][data-key$="/${key}"] [data-testid="mod-toggle"]`;

describe('the Mods page with a fixture game', () => {
  const home = makeHome();
  const game = makeGame(home, COUNT);
  let app;
  let shown = COUNT; // mods in the list, the dropped one included once installed

  before(async () => {
    app = await startApp({ home });
  });
  after(async () => {
    await app?.stop();
  });

  it('lists every mod with its counts', async () => {
    const d = app.driver;
    await waitFor(d, async () => (await listed(d)) === COUNT);
    assert.equal(await text(d, 'summary'), `${COUNT} mod(s) · 25 enabled · 5 disabled`);
    await shot(d, 'cards-en');
  });

  it('switches a mod off and on: its folder moves and the list follows', async () => {
    const d = app.driver;
    await click(d, toggleOf('mod-card', 'mods/mod0002'));
    await waitFor(d, () => fs.existsSync(path.join(game, 'mods_disabled', 'mod0002')));
    assert.equal(fs.existsSync(path.join(game, 'mods', 'mod0002')), false);
    await waitFor(d, async () => (await text(d, 'summary')).includes('24 enabled'));
    await click(d, toggleOf('mod-card', 'mods_disabled/mod0002'));
    await waitFor(d, () => fs.existsSync(path.join(game, 'mods', 'mod0002')));
    await waitFor(d, async () => (await text(d, 'summary')).includes('25 enabled'));
  });

  it('installs a dropped ZIP', async () => {
    const d = app.driver;
    const zip = makeModZip(home, 'dropped', 'Dropped Mod');
    // the shell hands the page the dropped paths as its drop event, as it does for a GTK drop
    await d.executeScript(`window.__ASLT_DELIVER__('shell://drag-drop', { paths: [arguments[0]] });`, zip);
    await waitFor(d, async () => (await listed(d)) === COUNT + 1);
    // the reply that brings the list also shows the toast, for a few seconds only
    await waitFor(d, async () => /^Installed: /.test((await toastText(d)) ?? ''));
    shown = COUNT + 1;
    // the grid draws its first 30 at once; scrolling down draws the rest
    await d.executeScript(`const s = document.querySelector('[data-testid="mods-scroll"]'); s.scrollTop = s.scrollHeight;`);
    await waitFor(d, async () => (await count(d, 'mod-card')) === shown);
    await d.executeScript(`document.querySelector('[data-testid="mods-scroll"]').scrollTop = 0;`);
    assert.equal(fs.existsSync(path.join(game, 'mods')) && fs.readdirSync(path.join(game, 'mods')).some((n) => n.startsWith('dropped')), true);
  });

  it('filters and sorts', async () => {
    const d = app.driver;
    await byTestId(d, 'search').sendKeys('RGER');
    await waitFor(d, async () => (await listed(d)) === 4); // 7, 14, 21, 28
    await byTestId(d, 'search').sendKeys(Key.BACK_SPACE.repeat(4));
    await waitFor(d, async () => (await listed(d)) === shown);
    await byTestId(d, 'filter-disabled').click();
    await waitFor(d, async () => (await listed(d)) === 5);
    await byTestId(d, 'filter-all').click();
    await byTestId(d, 'sort-button').click();
    await click(d, '[data-testid="sort-size"]');
    const sizes = await d.executeScript(
      `return [...document.querySelectorAll('[data-testid="mod-card"] [data-testid="size-badge"]')].map((e) => e.textContent);`,
    );
    assert.equal(sizes.length, Math.min(shown, 30));
    const bytes = sizes.map((t) => parseFloat(t) * { B: 1, KB: 1024, MB: 1048576 }[t.split(' ')[1]]);
    assert.deepEqual(bytes, [...bytes].sort((a, b) => b - a));
    assert.notEqual(bytes[0], bytes.at(-1));
    await byTestId(d, 'view-list').click();
    await waitFor(d, async () => (await listed(d)) === shown && (await count(d, 'mod-row')) > 0);
    await shot(d, 'list-en');
    await byTestId(d, 'sort-button').click();
    await click(d, '[data-testid="sort-name"]');
  });

  it('saves a profile and applies it', async () => {
    const d = app.driver;
    await byTestId(d, 'btn-profiles').click();
    await waitFor(d, async () => (await count(d, 'profile-name')) === 1); // the menu opens on the next frame
    await byTestId(d, 'profile-name').sendKeys('Everything', Key.ENTER);
    await waitFor(d, async () => (await count(d, 'profile-item')) === 1);
    const saved = JSON.parse(fs.readFileSync(path.join(home, '.local/share/ASLTModManager/profiles.json'), 'utf8'));
    assert.deepEqual(Object.keys(saved), ['Everything']);
    assert.equal(saved.Everything.snapshot.mod0006, false);
    await byTestId(d, 'menu-layer').click();

    // disable two mods, then the profile brings them back
    for (const id of ['mod0001', 'mod0003']) {
      await click(d, toggleOf('mod-row', `mods/${id}`));
      await waitFor(d, () => fs.existsSync(path.join(game, 'mods_disabled', id)));
    }
    // the profile's changes are counted from the list the page shows: let it show both toggles first
    await waitFor(d, async () => (await text(d, 'mods-enabled')).startsWith(`${shown - 7}/${shown} `));
    // A toast's timer clears whatever toast shows when it ends: let the toggles' toasts go first.
    await waitFor(d, async () => (await toastText(d)) === null);
    await byTestId(d, 'btn-profiles').click();
    await click(d, '[data-testid="profile-apply"]');
    assert.match(await dialogText(d), /This will toggle 2 mod\(s\)/);
    await pressDialogButton(d, 'Confirm');
    await waitFor(d, () => fs.existsSync(path.join(game, 'mods', 'mod0001')) && fs.existsSync(path.join(game, 'mods', 'mod0003')));
    // The batch is over and the list taken again once the counts show both mods on. (The applied profile's toast is
    // checked by the page tests: under load this run did not always see it.)
    await waitFor(d, async () => (await text(d, 'mods-enabled')).startsWith(`${shown - 5}/${shown} `), 30000);
    assert.notEqual(await d.executeScript(`return document.querySelector('[data-testid="toast"]')?.className.includes('red') ?? false`), true);
  });

  it('shows the cards and the list in Chinese', async () => {
    const d = app.driver;
    await setLanguage(d, 'zh-CN');
    await waitFor(d, async () => (await listed(d)) === shown);
    assert.match(await text(d, 'summary'), new RegExp(`^共 ${shown} 个 MOD`));
    await shot(d, 'cards-zh');
    await byTestId(d, 'view-list').click();
    await click(d, '[data-testid="mod-row"]');
    await shot(d, 'list-zh');
    await setLanguage(d, 'en-US');
  });

  it('a second start shows the cached list and the profiles again', async () => {
    await app.stop({ keepHome: true });
    // Without its game folder the program cannot scan: what it shows is the list cached by the last run. (In
    // either language: the switch back to English just before may not have reached the disk when the program ended.)
    fs.renameSync(game, `${game}.away`);
    app = await startApp({ home });
    await waitFor(app.driver, async () => (await text(app.driver, 'mods-enabled')).startsWith(`${shown - 5}/${shown} `));
    await app.stop({ keepHome: true });

    fs.renameSync(`${game}.away`, game);
    app = await startApp({ home });
    const d = app.driver;
    await waitFor(d, async () => (await listed(d)) === shown);
    await byTestId(d, 'btn-profiles').click();
    await waitFor(d, async () => (await count(d, 'profile-item')) === 1);
  });
});
