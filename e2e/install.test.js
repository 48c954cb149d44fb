import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { invoke, makeHome, startApp } from './harness.js';

// Installing dropped files through the real program: a ZIP made by the zip tool and a plain folder.
describe('installing dropped mods', () => {
  let app;
  let game;
  let work;
  before(async () => {
    const home = makeHome();
    work = path.join(home, 'work');
    game = path.join(home, 'Games', 'Ashen Lattice');
    fs.mkdirSync(path.join(game, 'mods'), { recursive: true });
    const dataDir = path.join(home, '.local/share', 'ASLTModManager');
    fs.mkdirSync(dataDir, { recursive: true });
    fs.writeFileSync(path.join(dataDir, 'config.json'), JSON.stringify({ gamePath: game }, null, 2));

    const stage = path.join(work, 'stage');
    fs.mkdirSync(path.join(stage, 'ZipMod'), { recursive: true });
    fs.writeFileSync(path.join(stage, 'ZipMod', 'manifest.json'), JSON.stringify({ id: 'zipmod', name: 'Zip Mod' }));
    fs.writeFileSync(path.join(stage, 'ZipMod', 'ZipMod.dll'), 'dll');
    const zipped = spawnSync('zip', ['-q', '-r', path.join(work, 'ZipMod-1.0.zip'), 'ZipMod'], { cwd: stage });
    assert.equal(zipped.status, 0);
    fs.mkdirSync(path.join(work, 'FolderMod'), { recursive: true });
    fs.writeFileSync(path.join(work, 'FolderMod', 'manifest.json'), JSON.stringify({ id: 'foldermod', name: 'Folder Mod' }));

    app = await startApp({ home });
    const init = await invoke(app.driver, 'app_init');
    assert.equal(init.ok, true);
    assert.equal(init.value.gamePath, game);
  });
  after(async () => {
    await app?.stop();
  });

  it('installs a dropped ZIP and a dropped folder and lists them', async () => {
    const reply = await invoke(app.driver, 'mods_install_drop', {
      filePaths: [path.join(work, 'ZipMod-1.0.zip'), path.join(work, 'FolderMod')],
    });
    assert.equal(reply.ok, true);
    assert.equal(reply.value.success, true, reply.value.error);
    assert.equal(reply.value.error, null);
    assert.deepEqual(reply.value.installed, ['ZipMod-1.0.zip', 'FolderMod']);
    assert.ok(Array.isArray(reply.value.mods));
    assert.equal(fs.readFileSync(path.join(game, 'mods', 'ZipMod', 'ZipMod.dll'), 'utf8'), 'dll');
    assert.ok(fs.existsSync(path.join(game, 'mods', 'FolderMod', 'manifest.json')));

    // The list in the reply is the fresh scan, the same one mods_scan gives.
    const scan = await invoke(app.driver, 'mods_scan');
    assert.equal(scan.ok, true);
    assert.deepEqual(reply.value.mods, scan.value);
    const ids = reply.value.mods.map((m) => m.id).sort();
    assert.deepEqual(ids, ['foldermod', 'zipmod']);
  });

  it('refuses the game folder itself and never rejects the call', async () => {
    const reply = await invoke(app.driver, 'mods_install_drop', { filePaths: [game] });
    assert.equal(reply.ok, true);
    assert.equal(reply.value.success, false);
    assert.equal(reply.value.mods, null);
    assert.ok(!fs.existsSync(path.join(game, 'mods', 'Ashen Lattice')));
  });
});
