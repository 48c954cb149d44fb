import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import fs from 'node:fs';
import { exe, invoke, makeHome, startApp } from './harness.js';

// The fake Nexus Mods server of tests/tools, started as its own process; resolves with its base URL.
function startFakeNexus() {
  const program = process.env.ASLTMM_FAKE_NEXUS || path.join(path.dirname(exe), 'tests', 'fake_nexus_server');
  const child = spawn(program, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.on('error', reject);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const line = out.split('\n');
      if (line.length > 1) resolve({ base: `http://127.0.0.1:${line[0].trim()}`, stop: () => child.stdin.end() });
    });
  });
}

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
    const write = (p, text) => {
      fs.mkdirSync(path.dirname(p), { recursive: true });
      fs.writeFileSync(p, text);
    };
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
