// Backing the mods folder up and restoring it through the real GTK file dialogs, answered by their titles with
// xdotool under a window manager: a deleted mod comes back byte for byte.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { answerFileDialog, dismissFileDialog } from './dialogs.js';
import { makeHome, startApp, startWindowManager, waitFor } from './harness.js';
import { byTestId, dialogText, pressDialogButton, setLanguage, shot, toastText } from './page.js';

const listed = (driver) =>
  driver.executeScript(`const g = document.querySelector('[data-testid="mod-grid"], [data-testid="mod-list"]'); return g ? +g.dataset.total : 0;`);

function writeMod(dir, files) {
  for (const [name, content] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
    fs.writeFileSync(path.join(dir, name), content);
  }
}

// Every file below a folder with its bytes, for comparing two trees.
function snapshot(dir) {
  const out = {};
  for (const entry of fs.readdirSync(dir, { recursive: true, withFileTypes: true })) {
    const full = path.join(entry.parentPath ?? entry.path, entry.name);
    const rel = path.relative(dir, full);
    out[rel] = entry.isDirectory() ? '<dir>' : fs.readFileSync(full).toString('base64');
  }
  return out;
}

describe('backup and restore of the mods folder through the native dialogs', () => {
  let app;
  let stopWindowManager;
  let game;
  let backups;
  before(async () => {
    stopWindowManager = await startWindowManager();
    const home = makeHome();
    game = path.join(home, 'game');
    backups = path.join(home, 'backups');
    fs.mkdirSync(backups, { recursive: true });
    const mods = path.join(game, 'mods');
    writeMod(path.join(mods, 'Alpha'), {
      'manifest.json': JSON.stringify({ id: 'alpha', name: 'Alpha', author: 'Ann', version: '1.0' }),
      'Alpha.pck': Buffer.alloc(300000, 7),
      'textures/sky.png': 'not really a picture',
    });
    writeMod(path.join(mods, 'Beta'), { 'manifest.json': JSON.stringify({ id: 'beta', name: 'Beta Mod', version: '2.1' }), 'Beta.dll': 'dll' });
    writeMod(mods, { 'Solo.json': JSON.stringify({ id: 'solo', name: 'Solo' }), 'Solo.dll': 'solo dll' });
    fs.mkdirSync(path.join(game, 'mods_disabled'), { recursive: true });
    const data = path.join(home, '.local/share/ASLTModManager');
    fs.mkdirSync(data, { recursive: true });
    fs.writeFileSync(path.join(data, 'config.json'), JSON.stringify({ gamePath: game }));
    app = await startApp({ home, env: { LANG: 'en_US.UTF-8', LANGUAGE: '', LC_ALL: '' } });
    await waitFor(app.driver, async () => (await listed(app.driver)) === 3);
  });
  after(async () => {
    await app?.stop();
    stopWindowManager?.();
  });

  it('writes the backup where the save dialog says, and a dismissed dialog shows nothing', async () => {
    const d = app.driver;
    await byTestId(d, 'btn-backup').click();
    await dismissFileDialog('Save MOD Backup');
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await toastText(d), null);

    await byTestId(d, 'btn-backup').click();
    const target = path.join(backups, 'mods-backup.zip');
    await answerFileDialog('Save MOD Backup', target, { save: true });
    await waitFor(d, async () => (await toastText(d)) === 'Backup complete');
    const names = execFileSync('unzip', ['-Z1', target], { encoding: 'utf8' }).trim().split('\n');
    assert.deepEqual(names, [
      'Alpha/', 'Alpha\\Alpha.pck', 'Alpha\\manifest.json', 'Alpha\\textures/', 'Alpha\\textures\\sky.png',
      'Beta/', 'Beta\\Beta.dll', 'Beta\\manifest.json', 'Solo.dll', 'Solo.json',
    ]);
    assert.deepEqual(fs.readdirSync(backups), ['mods-backup.zip'], 'no temporary file stays');
  });

  it('brings a deleted mod back after the confirmation and the open dialog', async () => {
    const d = app.driver;
    const before = snapshot(path.join(game, 'mods'));
    fs.rmSync(path.join(game, 'mods', 'Alpha'), { recursive: true });
    await byTestId(d, 'btn-refresh').click();
    await waitFor(d, async () => (await listed(d)) === 2);

    await byTestId(d, 'btn-restore').click();
    assert.match(await dialogText(d), /Restore mod backup/);
    await shot(d, 'restore-confirm-en');
    await pressDialogButton(d, 'Confirm');
    await answerFileDialog('Select MOD Backup', path.join(backups, 'mods-backup.zip'));
    await waitFor(d, async () => (await toastText(d)) === 'Restore complete');
    await waitFor(d, async () => (await listed(d)) === 3);
    assert.deepEqual(snapshot(path.join(game, 'mods')), before);
    await shot(d, 'restore-done-en');
  });

  it('in Chinese, a restore of a file that is no ZIP says so and changes nothing', async () => {
    const d = app.driver;
    await setLanguage(d, 'zh-CN');
    await waitFor(d, async () => (await listed(d)) === 3);
    const before = snapshot(path.join(game, 'mods'));
    const bogus = path.join(backups, 'notes.zip');
    fs.writeFileSync(bogus, 'these are notes, not an archive');
    await byTestId(d, 'btn-restore').click();
    assert.match(await dialogText(d), /还原 MOD 备份/);
    await shot(d, 'restore-confirm-zh');
    await pressDialogButton(d, '确认');
    await answerFileDialog('Select MOD Backup', bogus);
    await waitFor(d, async () => /^无法读取压缩包/.test((await toastText(d)) ?? ''));
    await shot(d, 'restore-refused-zh');
    assert.deepEqual(snapshot(path.join(game, 'mods')), before);
  });
});
