// The mod detail panel in the real program, with the fake translation service: an English mod translated in the
// Chinese page (panel, translations.json and card), a note, a cover removed, a mod uninstalled from the panel's
// footer, and after a restart in English the kept translation and note and a Chinese mod translated into English.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { click, invoke, makeHome, startApp, startFakeServer, waitFor } from './harness.js';
import { writeGradientPng } from './fixtures/picture.js';
import { countOf, dialogText, pressDialogButton, shot, toastText } from './page.js';

const GLOW = {
  id: 'glow',
  name: 'Lattice Glow',
  author: 'Ann',
  version: '1.2.0',
  description: 'Makes the lattice glow softly at night and brightens the map.',
  dependencies: ['core'],
  affects_gameplay: true,
};
// What the fake service answers for GLOW's texts, and for the Chinese mod's (tests/tools/fake_translate_server_main.cpp).
const GLOW_ZH = { name: '晶格辉光', desc: '让晶格在夜里柔和地发光，并照亮地图。' };
const PAINTED = { id: 'painted', name: '彩绘晶格', author: '张三', version: '0.3', description: '给晶格换上新的颜色。' };
const PAINTED_EN = { name: 'Painted Lattice', desc: 'Gives the lattice new colours.' };

/** A game with five folder mods: two with a cover picture, one disabled. */
function makeDetailGame(home) {
  const game = path.join(home, 'game');
  const mod = (dir, manifest, files = {}) => {
    const folder = path.join(game, dir);
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, 'mod.json'), JSON.stringify(manifest));
    for (const [name, content] of Object.entries(files)) fs.writeFileSync(path.join(folder, name), content);
    return folder;
  };
  mod('mods/Glow', GLOW, { 'Glow.dll': 'x', 'glow.pck': Buffer.alloc(20000) });
  mod('mods/Core', { id: 'core', name: 'Lattice Core', author: 'Bo', version: '2.0', description: 'Shared code for lattice mods.' }, { 'Core.dll': 'x' });
  const painted = mod('mods/Painted', PAINTED, { 'painted.pck': Buffer.alloc(5000) });
  writeGradientPng(path.join(painted, 'cover.png'), 320, 180, [236, 72, 153], [59, 130, 246]);
  const framed = mod('mods/Framed', { id: 'framed', name: 'Framed Lattice', author: 'Cy', version: '1.0', description: 'A frame around the lattice.' }, { 'framed.pck': 'x' });
  writeGradientPng(path.join(framed, 'cover.png'), 160, 90, [16, 185, 129], [250, 204, 21]);
  mod('mods_disabled/Spare', { id: 'spare', name: 'Spare Parts', author: 'Bo', version: '0.1', description: 'Leftovers.' }, { 'spare.pck': 'x' });
  const data = path.join(home, '.local/share/ASLTModManager');
  fs.mkdirSync(data, { recursive: true });
  fs.writeFileSync(path.join(data, 'config.json'), JSON.stringify({ gamePath: game }));
  return { game, framed, translations: path.join(data, 'translations.json') };
}

const locale = (lang) => ({ LANG: lang, LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '' });
const css = (id) => `[data-testid="${id}"]`;
const card = (folder) => `[data-testid="mod-card"][data-key$="/${folder}"]`;
const textOf = (driver, selector) =>
  driver.executeScript('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', selector);

/** Opens the panel of a mod by its card and waits until it shows that mod's title. */
async function openPanel(driver, folder, title) {
  await click(driver, card(folder));
  await waitFor(driver, async () => (await textOf(driver, css('detail-title'))) === title);
}

/** Whether this build's back end has the command (the page's buttons call it either way). */
async function hasCommand(driver, name, args) {
  const r = await invoke(driver, name, args);
  return !(r.ok === false && r.error === `Command ${name} not found`);
}

describe('the detail panel with the fake translation service', () => {
  const home = makeHome();
  const { game, framed, translations } = makeDetailGame(home);
  let service;
  let app;

  before(async () => {
    service = await startFakeServer('fake_translate_server');
    app = await startApp({ home, env: { ...locale('zh_CN.UTF-8'), ASLTMM_TRANSLATE_BASE: service.base } });
  });
  after(async () => {
    await app?.stop();
    service?.stop();
  });

  it('translates an English mod in the Chinese page: panel, file and card', async () => {
    const d = app.driver;
    await openPanel(d, 'mods/Glow', GLOW.name);
    assert.equal(await textOf(d, css('detail-translate')), '翻译');
    assert.equal(await textOf(d, css('detail-description')), GLOW.description);
    await click(d, css('detail-translate'));
    await waitFor(d, async () => (await textOf(d, css('detail-translated-description'))) === GLOW_ZH.desc);
    assert.equal(await textOf(d, css('detail-original-description')), GLOW.description);
    assert.equal(await textOf(d, css('detail-title')), GLOW_ZH.name);
    assert.equal(await textOf(d, css('detail-original-name')), GLOW.name);
    assert.equal(await textOf(d, css('detail-translate')), '重新翻译');
    assert.equal(await textOf(d, css('detail-translate-error')), null);

    // The file holds it, keys sorted, as the back end writes page data.
    await waitFor(d, () => fs.existsSync(translations));
    assert.equal(fs.readFileSync(translations, 'utf8'), JSON.stringify({ glow: { desc: GLOW_ZH.desc, name: GLOW_ZH.name } }, null, 2));
    // The card follows.
    await waitFor(d, async () => (await textOf(d, `${card('mods/Glow')} ${css('mod-title')}`)) === GLOW_ZH.name);
    assert.equal(await textOf(d, `${card('mods/Glow')} ${css('mod-desc')}`), GLOW_ZH.desc);
  });

  it('saves a note that titles the card', async () => {
    const d = app.driver;
    await d.findElement(By.css(css('detail-note-input'))).sendKeys('收藏', Key.ENTER);
    await waitFor(d, async () => (await textOf(d, `${card('mods/Glow')} ${css('mod-title')}`)) === `(收藏)${GLOW_ZH.name}`);
    assert.equal(await textOf(d, css('detail-title')), `(收藏)${GLOW_ZH.name}`);
    assert.equal(await textOf(d, css('detail-display-name')), `显示名称: (收藏)${GLOW_ZH.name}`);
    assert.equal(await textOf(d, css('detail-note-save')), '已保存');
    await d.executeScript(`document.querySelector('[data-testid="detail-panel"] .overflow-y-auto').scrollTop = 0;`);
    await shot(d, 'detail-zh');
  });

  it('names the mods that depend on one, and the missing dependency once it is off', async () => {
    const d = app.driver;
    await openPanel(d, 'mods/Core', 'Lattice Core');
    assert.equal(await textOf(d, css('detail-dependents')), `⚠ 以下 MOD 依赖此 MOD${GLOW.name}`);
    // The switch moves the folder into mods_disabled; the copy shown there is off.
    await click(d, css('detail-status'));
    await openPanel(d, 'mods_disabled/Core', 'Lattice Core');
    assert.equal(await textOf(d, css('detail-status')), '已禁用');

    await openPanel(d, 'mods/Glow', `(收藏)${GLOW_ZH.name}`);
    await waitFor(d, async () => (await textOf(d, css('detail-missing-deps'))) === '缺失依赖');
    assert.equal(await textOf(d, css('detail-dep')), 'Lattice Core未启用');
    await d.executeScript(`document.querySelector('[data-testid="detail-dep"]').scrollIntoView({ block: 'center' });`);
    await shot(d, 'detail-deps-zh');

    // The line selects the mod it names; the footer switches it back on.
    await click(d, css('detail-dep'));
    await waitFor(d, async () => (await textOf(d, css('detail-title'))) === 'Lattice Core');
    assert.equal(await textOf(d, css('detail-toggle')), '启用 MOD');
    await click(d, css('detail-toggle'));
    await waitFor(d, async () => (await countOf(d, card('mods/Core'))) === 1);
  });

  it('removing a fixture cover deletes its file', async (t) => {
    const d = app.driver;
    if (!(await hasCommand(d, 'mods_clear_cover', { modInfo: { isFolder: true, folderName: '-none-', enabled: true } }))) {
      t.skip('covers are not in this build');
      return;
    }
    await openPanel(d, 'mods/Framed', 'Framed Lattice');
    assert.equal(await countOf(d, css('detail-cover-preview')), 1);
    await click(d, css('detail-cover-remove'));
    await waitFor(d, () => !fs.existsSync(path.join(framed, 'cover.png')));
    await waitFor(d, async () => (await textOf(d, css('detail-no-cover'))) === '未设置头图');
    assert.equal(await textOf(d, css('detail-cover-set')), '设置头图');
    assert.deepEqual(fs.readdirSync(framed).sort(), ['framed.pck', 'mod.json']);
  });

  it('uninstalling from the footer asks first and removes the mod', async (t) => {
    const d = app.driver;
    if (!(await hasCommand(d, 'mods_uninstall', { modInfo: { isFolder: true, folderName: '-none-', enabled: true } }))) {
      t.skip('uninstalling is not in this build');
      return;
    }
    await openPanel(d, 'mods_disabled/Spare', 'Spare Parts');
    assert.equal(await textOf(d, css('detail-uninstall')), '卸载 MOD');
    // The toast of an earlier action sits over the footer for its 3 s, as it would for a player.
    await waitFor(d, async () => (await toastText(d)) === null);
    await click(d, css('detail-uninstall'));
    assert.match(await dialogText(d), /Spare Parts/);
    await pressDialogButton(d, '确认');
    await waitFor(d, () => !fs.existsSync(path.join(game, 'mods_disabled', 'Spare')));
    await waitFor(d, async () => (await countOf(d, card('mods_disabled/Spare'))) === 0);
    assert.equal(await countOf(d, css('detail-panel')), 0);
  });

  it('after a restart in English the translation and the note stay, and a Chinese mod translates into English', async () => {
    await app.stop({ keepHome: true });
    app = await startApp({ home, env: { ...locale('en_US.UTF-8'), ASLTMM_TRANSLATE_BASE: service.base } });
    const d = app.driver;
    // Shown from the files alone, before anything is translated in this run.
    await waitFor(d, async () => (await textOf(d, `${card('mods/Glow')} ${css('mod-title')}`)) === `(收藏)${GLOW_ZH.name}`);
    assert.equal(await textOf(d, `${card('mods/Glow')} ${css('mod-desc')}`), GLOW_ZH.desc);
    await openPanel(d, 'mods/Glow', `(收藏)${GLOW_ZH.name}`);
    await waitFor(d, async () => (await textOf(d, css('detail-translated-description'))) === GLOW_ZH.desc);
    // The English texts need no translation in the English page.
    assert.equal(await textOf(d, css('detail-translate')), null);

    await openPanel(d, 'mods/Painted', PAINTED.name);
    assert.equal(await textOf(d, css('detail-translate')), 'Translate');
    await click(d, css('detail-translate'));
    await waitFor(d, async () => (await textOf(d, css('detail-translated-description'))) === PAINTED_EN.desc);
    assert.equal(await textOf(d, css('detail-title')), PAINTED_EN.name);
    assert.equal(await textOf(d, css('detail-original-name')), PAINTED.name);
    assert.deepEqual(JSON.parse(fs.readFileSync(translations, 'utf8')), {
      glow: { desc: GLOW_ZH.desc, name: GLOW_ZH.name },
      painted: { desc: PAINTED_EN.desc, name: PAINTED_EN.name },
    });
    await waitFor(d, async () => (await textOf(d, `${card('mods/Painted')} ${css('mod-title')}`)) === PAINTED_EN.name);
    await shot(d, 'detail-en');
  });
});
