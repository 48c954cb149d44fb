// Unrecognised entries in the real program: the Mods page counts them on its adopt button, the dialog lists each
// with its repair, and "Adopt all" repairs what is still there and names what is gone.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { makeHome, startApp, waitFor } from './harness.js';
import { byTestId, setLanguage, shot } from './page.js';

const rowsOf = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll('[data-testid="adopt-row"]')].map((r) => ({
    path: r.dataset.path,
    text: r.innerText,
    error: r.querySelector('[data-testid="adopt-error"]')?.textContent ?? null,
  }));`);
const adoptButtonText = (driver) =>
  driver.executeScript(`const b = document.querySelector('[data-testid="btn-adopt"]'); return b ? b.innerText : null;`);

function write(file, content) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, content);
}

describe('unrecognised entries and their dialog', () => {
  let app;
  let game;
  let mods;
  before(async () => {
    const home = makeHome();
    game = path.join(home, 'game');
    mods = path.join(game, 'mods');
    write(path.join(mods, 'RealMod', 'manifest.json'), JSON.stringify({ id: 'real', name: 'Real Mod' }));
    write(path.join(mods, 'MyMod-1.2', 'MyMod', 'MyMod.json'), JSON.stringify({ id: 'mymod', name: 'My Mod' }));
    write(path.join(mods, 'MyMod-1.2', 'readme.txt'), 'read me');
    write(path.join(mods, 'Cool Mod (beta)!', 'cool.dll'), 'dll');
    write(path.join(mods, 'Thing.json'), JSON.stringify({ name: 'Thing', extra: 1 }));
    write(path.join(mods, 'Lone.nexus.meta'), '{}');
    write(path.join(game, 'mods_disabled', 'Gone', 'gone.pck'), 'pck');
    const data = path.join(home, '.local/share/ASLTModManager');
    fs.mkdirSync(data, { recursive: true });
    fs.writeFileSync(path.join(data, 'config.json'), JSON.stringify({ gamePath: game }));
    app = await startApp({ home, env: { LANG: 'en_US.UTF-8', LANGUAGE: '', LC_ALL: '' } });
  });
  after(async () => {
    await app?.stop();
  });

  it('counts the entries on the adopt button and lists each with its repair', async () => {
    const d = app.driver;
    await waitFor(d, async () => /5/.test((await adoptButtonText(d)) ?? ''));
    assert.match(await adoptButtonText(d), /Adopt unrecognized/);
    await shot(d, 'adopt-button-en');
    await byTestId(d, 'btn-adopt').click();
    await waitFor(d, async () => (await rowsOf(d)).length === 5);
    const rows = await rowsOf(d);
    assert.deepEqual(rows.map((r) => path.relative(game, r.path)), [
      'mods/Cool Mod (beta)!', 'mods/Lone.nexus.meta', 'mods/MyMod-1.2', 'mods/Thing.json', 'mods_disabled/Gone',
    ]);
    assert.match(rows[2].text, /Flatten nesting/);
    assert.match(rows[2].text, /Detected: My Mod/);
    assert.match(rows[4].text, /Disabled/);
    await shot(d, 'adopt-dialog-en');
    await byTestId(d, 'adopt-close').click();
  });

  it('in Chinese, "Adopt all" repairs what is there and names the entry removed on disk meanwhile', async () => {
    const d = app.driver;
    await setLanguage(d, 'zh-CN');
    await waitFor(d, async () => /纳入未识别/.test((await adoptButtonText(d)) ?? ''));
    await byTestId(d, 'btn-adopt').click();
    await waitFor(d, async () => (await rowsOf(d)).length === 5);
    assert.match((await rowsOf(d))[2].text, /展平嵌套/);
    await shot(d, 'adopt-dialog-zh');

    fs.rmSync(path.join(game, 'mods_disabled', 'Gone'), { recursive: true });
    await byTestId(d, 'adopt-all').click();
    await waitFor(d, async () => {
      const rows = await rowsOf(d);
      return rows.length === 1 && rows[0].error !== null;
    });
    const [left] = await rowsOf(d);
    assert.equal(left.error, `路径不存在: ${path.join(game, 'mods_disabled', 'Gone')}`);
    await shot(d, 'adopt-after-zh');

    // On disk: lifted, stubbed, patched, deleted.
    assert.equal(fs.readFileSync(path.join(mods, 'MyMod', 'readme.txt'), 'utf8'), 'read me');
    assert.equal(fs.existsSync(path.join(mods, 'MyMod-1.2')), false);
    assert.equal(JSON.parse(fs.readFileSync(path.join(mods, 'Cool Mod (beta)!', 'manifest.json'), 'utf8')).id, 'Cool_Mod_beta');
    assert.deepEqual(JSON.parse(fs.readFileSync(path.join(mods, 'Thing.json'), 'utf8')), {
      extra: 1, id: 'Thing', name: 'Thing', version: '0.0.0',
    });
    assert.equal(fs.existsSync(path.join(mods, 'Lone.nexus.meta')), false);

    // The Mods page lists the adopted mods, and nothing is left to adopt.
    await byTestId(d, 'adopt-close').click();
    await waitFor(d, async () => (await adoptButtonText(d)) === null);
    await waitFor(d, async () =>
      (await d.executeScript(`const g = document.querySelector('[data-testid="mod-grid"]'); return g ? +g.dataset.total : 0;`)) === 4,
    );
    await shot(d, 'adopt-mods-zh');
  });
});
