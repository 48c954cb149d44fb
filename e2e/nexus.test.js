import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import fs from 'node:fs';
import { startFakeNexus } from './fixtures/nexus.js';
import { invoke, makeHome, startApp, waitFor, writeText as write } from './harness.js';

describe('Nexus Mods commands against the fake server', () => {
  let app;
  let nexus;
  before(async () => {
    nexus = await startFakeNexus();
    app = await startApp({ env: { ASLTMM_NEXUS_API_BASE: nexus.base } });
  });
  after(async () => {
    // The Secret Service is shared by every test of the session: leave no key behind.
    if (app) await invoke(app.driver, 'config_set_nexus_key', { key: '' });
    await app?.stop();
    nexus?.stop();
  });

  it('asks for a key first', async () => {
    await invoke(app.driver, 'config_set_nexus_key', { key: '' });
    const r = await invoke(app.driver, 'nexus_validate_key');
    assert.deepEqual(r, { ok: false, error: '尚未配置 Nexus API Key（请到设置页粘贴）' });
  });

  it('validates the stored key and reports a refused one', async () => {
    assert.equal((await invoke(app.driver, 'config_set_nexus_key', { key: ' fake-nexus-key ' })).ok, true);
    const good = await invoke(app.driver, 'nexus_validate_key');
    assert.deepEqual(good, {
      ok: true,
      value: {
        ok: true,
        username: 'TestPlayer',
        userId: 4242,
        isPremium: false,
        rateLimit: { hourlyLimit: 100, hourlyRemaining: 99, dailyLimit: 2500, dailyRemaining: 2499 },
        error: null,
      },
    });
    await invoke(app.driver, 'config_set_nexus_key', { key: 'another-key' });
    const refused = await invoke(app.driver, 'nexus_validate_key');
    assert.equal(refused.ok, true);
    assert.equal(refused.value.ok, false);
    assert.equal(refused.value.error, 'HTTP 401');
  });

  it('lists the main files in the reply order', async () => {
    await invoke(app.driver, 'config_set_nexus_key', { key: 'fake-nexus-key' });
    const r = await invoke(app.driver, 'nexus_list_files', { modId: 47, domain: null });
    assert.equal(r.ok, true, JSON.stringify(r));
    assert.deepEqual(r.value.map((f) => f.fileId), [100, 120, 110]);
    assert.deepEqual(r.value[1], {
      fileId: 120,
      name: 'New',
      version: '1.2',
      fileName: 'New-1.2-1700000000.zip',
      categoryName: 'MAIN',
      uploadedTimestamp: 1700000000,
      sizeKb: 2048,
    });
    const missing = await invoke(app.driver, 'nexus_list_files', { modId: 999 });
    assert.deepEqual(missing, { ok: false, error: 'Nexus files.json HTTP 404' });
  });
});

describe('bindings in the scan of the real program', () => {
  let app;
  let game;
  before(async () => {
    const home = makeHome();
    game = path.join(home, '.local/share/Steam/steamapps/common/Ashen Lattice');
    write(path.join(game, 'mods/Bound/manifest.json'), JSON.stringify({ id: 'bound', name: 'Bound', version: '1.0' }));
    write(path.join(game, 'mods/Bound/.asltmm.nexus'),
      JSON.stringify({ domain: 'ashenlattice', modId: 47, boundAt: '1700000000',
        cache: { fetchedAt: '1700000001', latestVersion: '1.2' } }));
    write(path.join(game, 'mods/Loose.json'), JSON.stringify({ id: 'loose', name: 'Loose', version: '2.0' }));
    write(path.join(game, 'mods/Loose.nexus.json'), JSON.stringify({ domain: 'ashenlattice', modId: 48 }));
    app = await startApp({ home });
  });
  after(async () => {
    await app?.stop();
  });

  it('shows each binding and moves a legacy sidecar to its current name', async () => {
    assert.equal((await invoke(app.driver, 'app_init')).value.gamePath, game);
    const scan = await invoke(app.driver, 'mods_scan');
    assert.equal(scan.ok, true);
    const bound = scan.value.find((m) => m.name === 'Bound');
    assert.deepEqual(bound.nexus, {
      domain: 'ashenlattice',
      modId: 47,
      boundAt: '1700000000',
      cache: { fetchedAt: '1700000001', latestVersion: '1.2' },
      updateAvailable: true,
      pageUrl: 'https://www.nexusmods.com/ashenlattice/mods/47',
    });
    const loose = scan.value.find((m) => m.name === 'Loose');
    assert.equal(loose.nexus.modId, 48);
    assert.equal(loose.nexus.updateAvailable, false);
    assert.equal(fs.existsSync(path.join(game, 'mods/Loose.nexus.json')), false);
    assert.ok(fs.existsSync(path.join(game, 'mods/Loose.nexus.meta')));
  });
});

// Calls a window.api wrapper in the page; returns { ok, value } or { ok: false, error }.
function api(driver, method, ...args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.api[arguments[0]](...arguments[1]).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error }));`,
    method,
    args,
  );
}

describe('binding, the update check, search and matching through window.api', () => {
  const key = 'fake-nexus-key';
  let app;
  let nexus;
  let game;
  before(async () => {
    const home = makeHome();
    game = path.join(home, '.local/share/Steam/steamapps/common/Ashen Lattice');
    // Tweaks holds the file the fake server knows by its digest; Helper's largest file is unknown there.
    write(path.join(game, 'mods/Tweaks/manifest.json'), JSON.stringify({ id: 'tweaks', name: 'Tweaks', version: '1.2' }));
    write(path.join(game, 'mods/Tweaks/Tweaks.dll'), 'Lattice Tweaks 1.2 main file\n');
    write(path.join(game, 'mods/Helper/manifest.json'),
      JSON.stringify({ id: 'helper', name: 'Lattice Helper', version: '1.0' }));
    write(path.join(game, 'mods/Helper/data.pck'), 'x'.repeat(4096));
    nexus = await startFakeNexus();
    app = await startApp({ home, env: { ASLTMM_NEXUS_API_BASE: nexus.base } });
    assert.equal((await invoke(app.driver, 'app_init')).value.gamePath, game);
    assert.equal((await invoke(app.driver, 'config_set_nexus_key', { key })).ok, true);
  });
  after(async () => {
    if (app) await invoke(app.driver, 'config_set_nexus_key', { key: '' });
    await app?.stop();
    nexus?.stop();
  });

  it('binds, checks for updates with progress events, lists updates, searches and matches', async () => {
    const { driver } = app;
    const scan = await api(driver, 'scanMods');
    const keyOf = (name) => scan.value.find((m) => m.name === name).instanceKey;
    const helper = keyOf('Lattice Helper');
    const tweaks = keyOf('Tweaks');
    const replies = [];
    const call = async (method, ...args) => {
      const r = await api(driver, method, ...args);
      replies.push(r);
      assert.equal(r.ok, true, `${method}: ${JSON.stringify(r)}`);
      return r.value;
    };

    const bound = await call('nexusBindMod', helper, 47, '');
    assert.equal(bound.binding.domain, 'ashenlattice');
    assert.equal(bound.binding.cache.name, 'Lattice Tweaks');
    assert.equal(bound.binding.cache.latestFileId, 120);

    // The page's own subscriptions receive the update check's events in order.
    await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__nexusEvents = [];
       Promise.all([
         window.api.onNexusProgress((p) => window.__nexusEvents.push(['progress', p])),
         window.api.onNexusProgressDone((n) => window.__nexusEvents.push(['done', n])),
       ]).then(() => done());`);
    const items = await call('nexusRefreshAll');
    assert.deepEqual(items, [{ instanceKey: helper, ok: true, updateAvailable: true, error: null }]);
    await waitFor(driver, async () => (await driver.executeScript('return window.__nexusEvents.length')) >= 2);
    assert.deepEqual(await driver.executeScript('return window.__nexusEvents'), [
      ['progress', { current: 1, total: 1, instanceKey: helper, name: 'Lattice Helper' }],
      ['done', 1],
    ]);

    assert.deepEqual(await call('nexusListUpdatable'),
      [{ instanceKey: helper, name: 'Lattice Helper', modId: 47, domain: 'ashenlattice' }]);

    const hits = await call('nexusSearch', 'lattice');
    assert.deepEqual(hits.map((h) => [h.modId, h.name, h.url]),
      [[47, 'Lattice Tweaks', 'https://www.nexusmods.com/ashenlattice/mods/47']]);

    // Tweaks' library is known by its digest and is bound at once; Helper gets the name search's hits.
    const matched = await call('nexusAutoBind', tweaks);
    assert.equal(matched.ok, true);
    assert.equal(matched.matchedModId, 47);
    assert.deepEqual(matched.candidates, []);
    assert.equal(JSON.parse(fs.readFileSync(path.join(game, 'mods/Tweaks/.asltmm.nexus'), 'utf8')).modId, 47);
    assert.equal(await call('nexusUnbindMod', helper), null);
    const unmatched = await call('nexusAutoBind', helper);
    assert.equal(unmatched.ok, false);
    assert.equal(unmatched.binding, null);
    assert.deepEqual(unmatched.candidates.map((h) => h.modId), [47]);
    assert.equal(fs.existsSync(path.join(game, 'mods/Helper/.asltmm.nexus')), false);

    // The key reaches neither a reply nor the program's output, which holds the search's log lines.
    const output = fs.readFileSync(path.join(app.home, 'driver.log'), 'utf8');
    assert.match(output, /\[nexus\] search 'Lattice Helper' total 1 hits/);
    assert.equal(output.includes(key), false);
    assert.equal(JSON.stringify(replies).includes(key), false);
  });
});
