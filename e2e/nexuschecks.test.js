// The update checks in the real program against the fake Nexus server whose quota runs out, and a link file that
// cannot be read, as a player meets them: what the page says, in English and in Chinese. Screenshots go to the
// shots folder (page.js).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startAppWithoutKey, startFakeNexus, stopAppLeavingNoKey } from './fixtures/nexus.js';
import { invoke, makeHome, waitFor, writeText as write } from './harness.js';
import { answerBox, byTestId, setLanguage, shot, toastText } from './page.js';

const KEY = 'fake-nexus-key';
const css = (id) => `[data-testid="${id}"]`;
const has = (d, id) => d.executeScript(`return document.querySelector(arguments[0]) !== null;`, css(id));
const textOf = (d, id) =>
  d.executeScript(`const e = document.querySelector(arguments[0]); return e ? e.textContent : null;`, css(id));

describe('update checks that meet the request limit, and a link file that cannot be read', () => {
  let app;
  let nexus;
  let game;
  before(async () => {
    const home = makeHome();
    game = path.join(home, '.local/share/Steam/steamapps/common/Ashen Lattice');
    // Three bound mods; the quota lasts for the first and the mod info of the second.
    for (const name of ['Alpha', 'Beta', 'Gamma']) {
      write(path.join(game, 'mods', name, 'manifest.json'), JSON.stringify({ id: name.toLowerCase(), name, version: '1.0' }));
      write(path.join(game, 'mods', name, '.asltmm.nexus'), JSON.stringify({ domain: 'ashenlattice', modId: 47, boundAt: '1' }));
    }
    write(path.join(game, 'mods/Broken/manifest.json'), JSON.stringify({ id: 'broken', name: 'Broken', version: '1.0' }));
    write(path.join(game, 'mods/Broken/.asltmm.nexus'), '{"domain":"ashenlattice","modId":');
    nexus = await startFakeNexus(['--quota', '3']);
    app = await startAppWithoutKey({ home, env: { ASLTMM_NEXUS_API_BASE: nexus.base, LANG: 'en_US.UTF-8', LANGUAGE: '', LC_ALL: '' } });
  });
  after(async () => {
    await stopAppLeavingNoKey(app);
    nexus?.stop();
  });

  it('says which link file could not be read, once, and names it in the mod panel', async () => {
    const d = app.driver;
    const file = path.join(game, 'mods/Broken/.asltmm.nexus');
    await waitFor(d, async () => (await toastText(d)) !== null);
    assert.equal(
      await toastText(d),
      `Could not read the Nexus link file ${file} (damaged or too large), so its mod shows as unlinked; the file was left as it is`,
    );
    await shot(d, 'nexus-sidecar-toast-en');
    await d.findElement({ css: `[data-testid="mod-card"][data-key$="/mods/Broken"]` }).click();
    await waitFor(d, () => has(d, 'nexus-sidecar-unreadable'));
    assert.match(await textOf(d, 'nexus-sidecar-unreadable'), /^This mod's link file could not be read/);
    assert.equal(await textOf(d, 'nexus-sidecar-file'), file);
    await shot(d, 'nexus-sidecar-panel-en');
    assert.equal(fs.readFileSync(file, 'utf8'), '{"domain":"ashenlattice","modId":');
    // a rescan says nothing again
    await waitFor(d, async () => (await toastText(d)) === null);
    await byTestId(d, 'btn-refresh').click();
    await waitFor(d, () => d.executeScript('return !document.querySelector(\'[data-testid="loading-overlay"]\')'));
    assert.equal(await toastText(d), null);
  });

  it('a check stopped by the request limit says when to try again, and the next one is refused', async () => {
    const d = app.driver;
    assert.equal((await invoke(d, 'config_set_nexus_key', { key: KEY })).ok, true);
    await byTestId(d, 'nav-settings').click();
    await waitFor(d, async () => (await has(d, 'nexus-check-all')) && byTestId(d, 'nexus-check-all').then((b) => b.isEnabled()));
    await byTestId(d, 'nexus-check-all').click();
    const summary = (await answerBox(d)).split('\n');
    assert.equal(summary[0], 'Done: 3 bound mod(s), 1 update(s)');
    assert.match(summary[1], /^2 not checked: Nexus Mods request limit reached: try again after .*\d\d:\d\d$/);
    // Beta's page data was not half stored
    assert.deepEqual(JSON.parse(fs.readFileSync(path.join(game, 'mods/Beta/.asltmm.nexus'), 'utf8')), {
      domain: 'ashenlattice', modId: 47, boundAt: '1',
    });

    await byTestId(d, 'nav-mods').click();
    await waitFor(d, () => has(d, 'btn-check-updates'));
    await byTestId(d, 'btn-check-updates').click();
    await waitFor(d, async () => /request limit/.test((await toastText(d)) ?? ''));
    assert.match(await toastText(d), /^Nexus Mods request limit reached: try again after .*\d\d:\d\d$/);
    await shot(d, 'nexus-rate-limit-toast-en');
  });

  it('says the same in Chinese', async () => {
    const d = app.driver;
    await setLanguage(d, 'zh-CN');
    await waitFor(d, async () => (await toastText(d)) !== null);
    assert.match(await toastText(d), /^无法读取 Nexus 关联文件 .*（已损坏或过大），该 mod 显示为未关联；文件保持原样$/);
    await waitFor(d, async () => (await toastText(d)) === null);
    await byTestId(d, 'btn-check-updates').click();
    await waitFor(d, async () => /请求次数/.test((await toastText(d)) ?? ''));
    assert.match(await toastText(d), /^Nexus API 请求次数已达上限，请在 .*\d\d:\d\d 之后再试$/);
    await shot(d, 'nexus-rate-limit-toast-zh');
    await d.findElement({ css: `[data-testid="mod-card"][data-key$="/mods/Broken"]` }).click();
    await waitFor(d, () => has(d, 'nexus-sidecar-unreadable'));
    assert.match(await textOf(d, 'nexus-sidecar-unreadable'), /^该 mod 的关联文件无法读取（已损坏或过大），已保持原样；重新关联会替换它：/);
    await shot(d, 'nexus-sidecar-panel-zh');
  });
});
