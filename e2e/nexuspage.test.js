// The Nexus Mods parts of the page in the real program, against the fake Nexus server, tried as a new user would:
// the key, the download limit, the batch link dialog, Check all, the Nexus panel of a mod, and Check updates
// without a key. Screenshots in both languages go to the shots folder (page.js) for a person to look at.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { makeZip, startAppWithoutKey, startFakeNexus, stopAppLeavingNoKey } from './fixtures/nexus.js';
import { click as clickWhenThere, invoke, makeHome, startFakeServer, waitFor, writeText as write } from './harness.js';
import { answerBox, byTestId, shot } from './page.js';

const KEY = 'fake-nexus-key';

const css = (id) => `[data-testid="${id}"]`;
const find = byTestId;
// WebKit's driver can call a drawn, unobstructed button in the scrolling detail panel "not interactable": such a
// click goes through the page.
const click = (d, id) =>
  waitFor(d, async () => {
    const e = await find(d, id);
    try {
      await e.click();
    } catch (err) {
      if (err.name !== 'ElementNotInteractableError') throw err;
      await d.executeScript('arguments[0].click();', e);
    }
    return true;
  });
const textOf = (d, id) =>
  d.executeScript(`const e = document.querySelector(arguments[0]); return e ? e.textContent : null;`, css(id));
// read in one step in the page: an element that goes meanwhile leaves no stale handle behind
const has = (d, id) => d.executeScript(`return document.querySelector(arguments[0]) !== null;`, css(id));
const waitText = (d, id, pattern) =>
  waitFor(d, async () => {
    const t = await textOf(d, id);
    return t !== null && (typeof pattern === 'string' ? t === pattern : pattern.test(t));
  });

/** Replaces a box's text the way a user does: erase it, type. */
async function typeInto(d, id, text, ...keys) {
  const box = await find(d, id);
  const old = (await box.getAttribute('value')) ?? '';
  await box.sendKeys(Key.END, ...Array(old.length).fill(Key.BACK_SPACE), text, ...keys);
  return box;
}

async function openPage(d, page) {
  await click(d, `nav-${page}`);
  await waitFor(d, () => has(d, page === 'mods' ? 'mods-page' : `${page}-page`));
}

/** Opens the detail panel of the mod in the given folder. */
async function openMod(d, folder) {
  await openPage(d, 'mods');
  if (!(await has(d, 'detail-panel')) || !(await panelIs(d, folder))) {
    await clickWhenThere(d, `[data-testid="mod-card"][data-key$="/mods/${folder}"]`);
  }
  await waitFor(d, () => panelIs(d, folder));
  // the panel slides in: a button on it takes clicks once it stands still
  await waitFor(d, () => d.executeScript('return document.getAnimations().every((a) => a.playState !== "running");'));
}
const panelIs = (d, folder) =>
  d.executeScript(
    `const t = document.querySelector('[data-testid="detail-title"]'); return !!t && t.textContent.includes(arguments[0]);`,
    folder === 'OldThing' ? 'Old Thing' : folder === 'Helper' ? 'Lattice Helper' : folder,
  );
const panelBound = (d) => d.executeScript(`const p = document.querySelector('[data-testid="nexus-panel"]'); return p ? p.dataset.bound : null;`);

/** Whether the back end knows a command (an unknown one is rejected with its name). */
async function backEndHas(d, name, args = {}) {
  const r = await invoke(d, name, args);
  return !(r.ok === false && r.error === `Command ${name} not found`);
}
const attrOf = (d, id, name) =>
  d.executeScript(`const e = document.querySelector(arguments[0]); return e ? e.getAttribute(arguments[1]) : null;`, css(id), name);

const sidecar = (game, folder) => path.join(game, 'mods', folder, '.asltmm.nexus');
const readSidecar = (game, folder) => JSON.parse(fs.readFileSync(sidecar(game, folder), 'utf8'));

describe('the Nexus settings, batch link dialog and Nexus panel with the fake server', () => {
  let app;
  let nexus;
  let cdn;
  let game;
  let dataDir;
  before(async () => {
    const home = makeHome();
    game = path.join(home, '.local/share/Steam/steamapps/common/Ashen Lattice');
    dataDir = path.join(home, '.local/share/ASLTModManager');
    // Tweaks holds the file the fake server knows by its digest; the name search finds "Lattice Helper" a
    // candidate; nothing on the server is like "Old Thing".
    write(path.join(game, 'mods/Tweaks/manifest.json'), JSON.stringify({ id: 'tweaks', name: 'Tweaks', version: '1.2' }));
    write(path.join(game, 'mods/Tweaks/Tweaks.dll'), 'Lattice Tweaks 1.2 main file\n');
    write(path.join(game, 'mods/Helper/manifest.json'), JSON.stringify({ id: 'helper', name: 'Lattice Helper', version: '1.0' }));
    write(path.join(game, 'mods/Helper/data.pck'), 'x'.repeat(4096));
    write(path.join(game, 'mods/OldThing/manifest.json'), JSON.stringify({ id: 'old', name: 'Old Thing', version: '1.0' }));
    write(path.join(game, 'mods/OldThing/old.pck'), 'y'.repeat(100));
    // the file of the update (mod 47, file 120) waits on a fake download server that the Nexus server links to
    const files = path.join(home, 'cdn');
    makeZip(path.join(files, '120.zip'), {
      'OldThing/manifest.json': JSON.stringify({ id: 'old', name: 'Old Thing', version: '1.1' }),
      'OldThing/old.pck': 'z'.repeat(100),
    });
    cdn = await startFakeServer('fake_download_server', null, [path.join(files, '120.zip')]);
    nexus = await startFakeNexus(['--cdn', cdn.base]);
    // BROWSER: the files page an update request opens goes nowhere
    app = await startAppWithoutKey({
      home,
      env: { ASLTMM_NEXUS_API_BASE: nexus.base, BROWSER: 'true', LANG: 'en_US.UTF-8', LANGUAGE: '', LC_ALL: '' },
    });
  });
  after(async () => {
    await stopAppLeavingNoKey(app);
    nexus?.stop();
    cdn?.stop();
  });

  it('without a key, Check updates says so and opens Settings', async () => {
    const d = app.driver;
    await click(d, 'btn-check-updates');
    await waitFor(d, () => has(d, 'settings-page'));
    assert.equal(await textOf(d, 'toast'), 'Nexus API Key not configured — please go to Settings to bind it');
    assert.equal(await textOf(d, 'nexus-need-key'), 'Save an API key first to enable batch operations');
    for (const id of ['nexus-check-all', 'nexus-batch-bind', 'nexus-update-all']) {
      assert.equal(await (await find(d, id)).isEnabled(), false, id);
    }
  });

  it('saves the pasted key, forgets it, and validates it with the quota', async () => {
    const d = app.driver;
    const box = await typeInto(d, 'nexus-key-input', KEY);
    assert.equal(await box.getAttribute('type'), 'password');
    await click(d, 'nexus-key-save');
    await waitText(d, 'nexus-key-preview', /\S/);
    const preview = await textOf(d, 'nexus-key-preview');
    assert.notEqual(preview, KEY);
    await click(d, 'nexus-validate');
    await waitFor(d, () => has(d, 'nexus-validation'));
    assert.equal(await textOf(d, 'nexus-validation'), 'Signed in as: TestPlayerQuota: 2499 / 2500 today, 99 / 100 this hour');
    assert.equal(await (await find(d, 'nexus-validation')).getAttribute('data-ok'), 'true');
    assert.equal(await has(d, 'nexus-need-key'), false);
    // the key itself is nowhere in the page or its storage
    const kept = await d.executeScript(
      'return document.documentElement.outerHTML + JSON.stringify(Object.entries(localStorage))',
    );
    assert.equal(kept.includes(KEY), false);
    assert.equal(fs.readFileSync(path.join(dataDir, 'config.json'), 'utf8').includes(KEY), false);
  });

  it('keeps the download limit within 1 to 8', async () => {
    const d = app.driver;
    const stored = () => JSON.parse(fs.readFileSync(path.join(dataDir, 'config.json'), 'utf8')).nexusMaxConcurrentDownloads;
    const limit = async () => (await find(d, 'nexus-limit')).getAttribute('value');
    await typeInto(d, 'nexus-limit', '0');
    await click(d, 'nexus-domain'); // leaves the box
    await waitFor(d, async () => (await limit()) === '1' && stored() === 1);
    await typeInto(d, 'nexus-limit', '9', Key.ENTER);
    await waitFor(d, async () => (await limit()) === '8' && stored() === 8);
    await typeInto(d, 'nexus-limit', '3', Key.ENTER);
    await waitFor(d, async () => (await limit()) === '3' && stored() === 3);
  });

  it('the manual nxm test answers a web link with the paste hint', async () => {
    const d = app.driver;
    await typeInto(d, 'nxm-link', 'https://www.nexusmods.com/ashenlattice/mods/47?tab=files');
    await click(d, 'nxm-run');
    assert.match(await answerBox(d), /^Please paste a link starting with nxm:\/\/\./);
    assert.equal(await (await find(d, 'nxm-link')).getAttribute('value'), 'https://www.nexusmods.com/ashenlattice/mods/47?tab=files');
  });

  it('shows the nxm:// association in green and registers again', async (t) => {
    const d = app.driver;
    if (!(await backEndHas(d, 'nexus_check_nxm_registration'))) return t.skip('the nxm:// back end is not on this branch yet');
    // the box checks each time the page opens
    await openPage(d, 'mods');
    await openPage(d, 'settings');
    await waitFor(d, async () => (await attrOf(d, 'nxm-status', 'data-status')) === 'ok');
    assert.equal(await textOf(d, 'nxm-message'), '✓ Correctly associated. Clicking Mod Manager Download in the browser will trigger updates.');
    await click(d, 'nxm-reregister');
    assert.equal(await answerBox(d), 'Successfully pointed nxm:// at this app.');
    assert.equal(await attrOf(d, 'nxm-status', 'data-status'), 'ok');
    // a real link goes to the back end, which takes it: the box empties. Its file (121) is not on the download
    // server, so no mod is installed behind the later tests' backs (file 120 would put Old Thing 1.1 in place).
    const expires = Math.floor(Date.now() / 1000) + 3600;
    await typeInto(d, 'nxm-link', `nxm://ashenlattice/mods/47/files/121?key=e2e-key&expires=${expires}`);
    await click(d, 'nxm-run');
    await waitFor(d, async () => (await (await find(d, 'nxm-link')).getAttribute('value')) === '');
    // its failed download shows in the downloads panel; closed, the panel covers nothing the later tests click
    await waitFor(d, async () => (await attrOf(d, 'download-entry', 'data-stage')) === 'error', 30000);
    await click(d, 'download-dismiss');
    await waitFor(d, async () => !(await has(d, 'downloads-panel')));
  });

  it('links by digest and by a chosen candidate in the batch dialog, and writes the sidecars', async () => {
    const d = app.driver;
    await waitFor(d, async () => !(await has(d, 'toast')));
    await shot(d, 'nexus-settings-en');
    await click(d, 'nexus-batch-bind');
    await waitText(d, 'batch-summary', /^3 unlinked mod\(s\)\./);
    // a modal over the whole window, not only over the page that opened it
    const cover = await d.executeScript(`const r = document.querySelector('[data-testid="batch-dialog"]').getBoundingClientRect();
      return [r.left, r.top, r.width, r.height];`);
    assert.deepEqual(cover, [0, 0, 1400, 900]);
    const chips = () => d.executeScript(`return [...document.querySelectorAll('[data-testid="batch-row"]')].map((r) =>
      [r.dataset.key.split('/').pop(), r.querySelector('[data-testid="batch-chip"]').dataset.status])`);
    assert.deepEqual((await chips()).map((c) => c[1]), ['pending', 'pending', 'pending']);
    await click(d, 'batch-scan');
    await waitFor(d, async () => (await chips()).every((c) => !['pending', 'scanning'].includes(c[1])), 30000);
    assert.deepEqual(Object.fromEntries(await chips()), { Helper: 'candidates', OldThing: 'none', Tweaks: 'matched' });
    assert.equal(await textOf(d, 'batch-match'), '#47 · Lattice Tweaks');
    assert.equal(await d.executeScript('return document.querySelector(arguments[0]).value', css('batch-select')), '47');
    await shot(d, 'nexus-batch-en');
    // the scan ends with its pause after the last match; until then the commit button is disabled
    await waitFor(d, () => d.executeScript(`return !document.querySelector('[data-testid="batch-commit"]').disabled`));
    await click(d, 'batch-commit');
    await waitText(d, 'batch-committed', '2 binding(s) written');
    assert.deepEqual(Object.fromEntries(await chips()), { Helper: 'bound', OldThing: 'none', Tweaks: 'bound' });
    for (const folder of ['Tweaks', 'Helper']) {
      const s = readSidecar(game, folder);
      assert.equal(s.modId, 47, folder);
      assert.equal(s.domain, 'ashenlattice', folder);
      assert.equal(s.cache.latestFileId, 120, folder);
    }
    assert.equal(fs.existsSync(sidecar(game, 'OldThing')), false);
    await click(d, 'batch-close');
    assert.equal(await has(d, 'batch-dialog'), false);
  });

  it('checks every bound mod with its progress line, then reports the updates', async () => {
    const d = app.driver;
    // the line comes and goes while the check runs: the page notes every text it shows
    await d.executeScript(`window.__refreshing = [];
      new MutationObserver(() => {
        const e = document.querySelector('[data-testid="nexus-refreshing"]');
        if (e && window.__refreshing.at(-1) !== e.textContent) window.__refreshing.push(e.textContent);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
    await click(d, 'nexus-check-all');
    assert.equal(await answerBox(d), 'Done: 2 bound mod(s), 1 update(s)');
    const seen = await d.executeScript('return window.__refreshing');
    assert.deepEqual(seen.map((s) => s.replace(/: .*/, '')).sort(), ['(1/2) Refreshing', '(2/2) Refreshing']);
    assert.ok(seen.some((s) => s.endsWith(': Lattice Helper')), seen.join(' | '));
    await waitFor(d, async () => !(await has(d, 'nexus-refreshing')));
    assert.equal(await (await find(d, 'nexus-check-all')).isEnabled(), true);
  });

  it('binds a mod by "47" in its panel, ignores and restores its update, and unlinks it', async () => {
    const d = app.driver;
    await openMod(d, 'OldThing');
    assert.equal(await panelBound(d), 'false');
    await click(d, 'nexus-manual');
    await typeInto(d, 'nexus-paste', '47', Key.ENTER);
    await waitFor(d, async () => (await panelBound(d)) === 'true');
    assert.equal(readSidecar(game, 'OldThing').modId, 47);
    assert.equal(await textOf(d, 'nexus-mod-id'), '#47');
    assert.equal(await textOf(d, 'nexus-new-version'), 'New version available: local v1.0 → v1.2');
    await shot(d, 'nexus-panel-en');

    await click(d, 'nexus-ignore');
    await waitText(d, 'nexus-ignored', /^Ignored v1\.2/);
    assert.equal(await has(d, 'nexus-new-version'), false);
    const ignored = await d.executeScript(`return JSON.parse(localStorage.getItem('asltmm.ignoredUpdates'))`);
    assert.deepEqual(ignored, { 47: { fileId: 120, version: '1.2' } });
    await click(d, 'nexus-restore');
    await waitFor(d, () => has(d, 'nexus-new-version'));
    assert.deepEqual(await d.executeScript(`return JSON.parse(localStorage.getItem('asltmm.ignoredUpdates'))`), {});

    await click(d, 'nexus-unlink');
    assert.equal(await answerBox(d, false), 'Unlink this mod from Nexus?');
    assert.equal(fs.existsSync(sidecar(game, 'OldThing')), true);
    await click(d, 'nexus-unlink');
    await answerBox(d, true);
    await waitFor(d, async () => (await panelBound(d)) === 'false');
    assert.equal(fs.existsSync(sidecar(game, 'OldThing')), false);
  });

  it('links a mod from a name search and another by automatic matching', async () => {
    const d = app.driver;
    await openMod(d, 'OldThing');
    await click(d, 'nexus-manual');
    await typeInto(d, 'nexus-query', 'Lattice', Key.ENTER);
    await waitFor(d, () => has(d, 'nexus-hit'));
    const hits = await d.executeScript(`return [...document.querySelectorAll('[data-testid="nexus-hit"]')].map((h) => [h.dataset.modId, h.textContent])`);
    assert.deepEqual(hits, [['47', 'Lattice Tweaksby Uploader · #47']]);
    await click(d, 'nexus-hit');
    await waitFor(d, async () => (await panelBound(d)) === 'true');
    assert.equal(readSidecar(game, 'OldThing').modId, 47);

    // Tweaks, unlinked, finds its page again by its file's digest
    await openMod(d, 'Tweaks');
    await click(d, 'nexus-unlink');
    await answerBox(d, true);
    await waitFor(d, async () => (await panelBound(d)) === 'false');
    assert.equal(fs.existsSync(sidecar(game, 'Tweaks')), false);
    await click(d, 'nexus-auto');
    await waitFor(d, async () => (await panelBound(d)) === 'true');
    assert.equal(readSidecar(game, 'Tweaks').modId, 47);
  });

  it('shows the same views in Chinese', async () => {
    const d = app.driver;
    await openPage(d, 'settings');
    await d.findElement(By.css('[data-testid="language-select"] option[value="zh-CN"]')).click();
    await waitFor(d, async () => (await d.executeScript('return document.body.textContent')).includes('Nexus Mods 集成'));
    await shot(d, 'nexus-settings-zh');

    await openMod(d, 'OldThing');
    await waitText(d, 'nexus-new-version', '有新版可用：本地 v1.0 → v1.2');
    await shot(d, 'nexus-panel-zh');
    await openMod(d, 'Helper');
    await click(d, 'nexus-unlink');
    assert.equal(await answerBox(d, true), '解除该 mod 与 Nexus 的关联？');
    await waitFor(d, async () => (await panelBound(d)) === 'false');
    await click(d, 'nexus-manual');
    await shot(d, 'nexus-panel-unbound-zh');

    await openPage(d, 'settings');
    await click(d, 'nexus-batch-bind');
    await waitText(d, 'batch-summary', /^共 1 个未关联 mod。/);
    await click(d, 'batch-scan');
    await waitFor(d, async () => (await textOf(d, 'batch-chip')) === '候选', 30000);
    await waitFor(d, () => find(d, 'batch-scan').then((b) => b.isEnabled()));
    await shot(d, 'nexus-batch-zh');
    await click(d, 'batch-close');
  });

  it('updates a mod from its panel through a dispatched link, to done', async (t) => {
    const d = app.driver;
    if (!(await backEndHas(d, 'nexus_request_update', { instanceKey: '/no/such/mod' }))) {
      return t.skip('the update flow of the back end is not on this branch yet');
    }
    await openMod(d, 'OldThing');
    // the stage box comes and goes: the page notes every stage it shows
    await d.executeScript(`window.__stages = [];
      new MutationObserver(() => {
        const e = document.querySelector('[data-testid="nexus-stage"]');
        if (e && window.__stages.at(-1) !== e.dataset.stage) window.__stages.push(e.dataset.stage);
      }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-stage'] });`);
    await click(d, 'nexus-update-now');
    await waitFor(d, async () => (await attrOf(d, 'nexus-stage', 'data-stage')) === 'waiting');
    const expires = Math.floor(Date.now() / 1000) + 3600;
    const sent = await invoke(d, 'nexus_dispatch_nxm', { url: `nxm://ashenlattice/mods/47/files/120?key=e2e-key&expires=${expires}` });
    assert.deepEqual(sent, { ok: true, value: null });
    await waitFor(d, async () => (await d.executeScript('return window.__stages')).includes('done'), 60000);
    const stages = await d.executeScript('return window.__stages');
    assert.equal(stages[0], 'waiting');
    assert.equal(stages.at(-1), 'done');
    assert.equal(stages.includes('error'), false, stages.join(' → '));
    assert.equal(readSidecar(game, 'OldThing').fileId, 120);
  });
});
