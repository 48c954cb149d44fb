import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { makeSteamGame } from './fixtures/steam.js';
import { invoke, makeHome, startApp } from './harness.js';

const summary = (mods) => mods.map((m) => `${m.name}:${m.enabled ? 'on' : 'off'}`);

describe('mods from the real program', () => {
  let app;
  let fixture;
  before(async () => {
    const home = makeHome();
    fixture = makeSteamGame(home);
    app = await startApp({ home });
  });
  after(async () => {
    await app?.stop();
  });

  it('scans the game found by app_init', async () => {
    const init = await invoke(app.driver, 'app_init');
    assert.equal(init.value.gamePath, fixture.game);
    const scan = await invoke(app.driver, 'mods_scan');
    assert.equal(scan.ok, true);
    assert.deepEqual(summary(scan.value), ['Alpha:on', 'Old:off', 'Solo:off', 'Workshop:off']);
    const solo = scan.value.find((m) => m.name === 'Solo');
    assert.deepEqual(solo.files, ['Solo.json', 'Solo.pck']);
    assert.equal(solo.has_pck, true);
    assert.equal(scan.value.find((m) => m.name === 'Workshop').workshopId, '555');
    assert.equal(fs.existsSync(path.join(fixture.game, 'mods/_disabled')), false);
  });

  it('toggles folder, single-file and Workshop mods', async () => {
    const alpha = await invoke(app.driver, 'mods_toggle',
      { modInfo: { isFolder: true, folderName: 'Alpha', enabled: true, files: [] } });
    assert.equal(alpha.value.success, true);
    assert.ok(fs.existsSync(path.join(fixture.game, 'mods_disabled/Alpha/Alpha.dll')));

    const solo = await invoke(app.driver, 'mods_toggle',
      { modInfo: { isFolder: false, folderName: 'Solo', enabled: false, files: ['Solo.json', 'Solo.pck'] } });
    assert.deepEqual(summary(solo.value.mods), ['Solo:on', 'Alpha:off', 'Old:off', 'Workshop:off']);

    const ws = await invoke(app.driver, 'mods_toggle',
      { modInfo: { isFolder: true, folderName: '555', enabled: false, id: 'ws', isWorkshop: true, workshopId: '555' } });
    assert.deepEqual(ws.value, { success: true, error: null, mods: null, installed: null });
    const saved = JSON.parse(fs.readFileSync(fixture.settings, 'utf8'));
    assert.deepEqual(saved.mod_settings.mod_list, [{ id: 'ws', is_enabled: true, source: 2 }]);

    const bad = await invoke(app.driver, 'mods_toggle', { modInfo: { isFolder: true } });
    assert.equal(bad.ok, false);
    assert.equal(bad.error, 'invalid args `modInfo` for command `mods_toggle`: missing field `folderName`');
  });
});
