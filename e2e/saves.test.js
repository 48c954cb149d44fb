// The Saves page in the real program, with the saves in the fixture game's Proton prefix: the slots with their
// summaries, export and import through the real GTK file dialogs (answered by title with xdotool under openbox), the
// automatic backup that an import makes and its deletion. Both languages; screenshots go to build/e2e-screenshots.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { By } from 'selenium-webdriver';
import { answerFileDialog, dismissFileDialog } from './dialogs.js';
import { writeSaves } from './fixtures/saves.js';
import { makeSteamGame } from './fixtures/steam.js';
import { click, drawnScreenshot, makeHome, startApp, startWindowManager, waitFor } from './harness.js';

const shots = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', 'build', 'e2e-screenshots');

const TEXTS = {
  en: {
    language: 'en_US',
    title: 'Save Manager',
    playtime: '2h 3m',
    discovered: '40 cards / 12 relics',
    characters: ['Warden5W/3LA2', 'Oracle1W/4L'],
    plain: 'Size: 1.5 KB',
    exportOk: 'Save exported',
    importOk: 'Save imported (original was auto-backed up)',
    deleted: 'Backup deleted',
  },
  zh: {
    language: 'zh_CN',
    title: '存档管理',
    playtime: '2 小时 3 分钟',
    discovered: '40 卡 / 12 遗物',
    characters: ['守望者5胜/3负A2', '先知1胜/4负'],
    plain: '大小: 1.5 KB',
    exportOk: '存档导出成功',
    importOk: '存档导入成功（已自动备份原存档）',
    deleted: '备份已删除',
  },
};

const zipNames = (file) => execFileSync('unzip', ['-Z1', file], { encoding: 'utf8' }).trim().split('\n');

// The location field may first take a completion; the dialog closes on a later Return. A Return is sent only while
// the dialog has the focus: one that reached the program's window would press the focused button again and open
// a second dialog.
async function closeWithReturn(title) {
  const quiet = { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] };
  for (let i = 0; i < 5; i++) {
    await sleep(500);
    try {
      const id = execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], quiet).trim().split('\n')[0];
      execFileSync('xdotool', ['windowactivate', '--sync', id], quiet);
      if (execFileSync('xdotool', ['getactivewindow'], quiet).trim() !== id) continue;
      execFileSync('xdotool', ['key', 'Return'], quiet);
    } catch {
      return; // no such window: the dialog is closed
    }
  }
}

for (const [lang, t] of Object.entries(TEXTS)) {
  describe(`the Saves page (${lang})`, () => {
    let app;
    let stopWindowManager;
    let root;
    let out;
    let backups;
    const d = () => app.driver;
    const el = (css) => d().findElement(By.css(css));
    const text = (css) => d().executeScript('return document.querySelector(arguments[0])?.textContent ?? null', css);
    const texts = (css) => d().executeScript('return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)', css);
    const toast = () => text('[data-testid="toast"]');
    const shot = async (name) => {
      fs.mkdirSync(shots, { recursive: true });
      fs.writeFileSync(path.join(shots, `${name}.png`), await drawnScreenshot(d()), 'base64');
    };
    // Waits for the toast; one that does not come is named by the last toast shown (a refusal, say).
    const waitToast = async (expected) => {
      let seen = null;
      await waitFor(d(), async () => ((seen = (await toast()) ?? seen) === expected)).catch((e) => {
        throw new Error(`${e.message}; the last toast: ${seen}`);
      });
    };
    // Waits for the toast and for it to go, so that the next one is not cleared by this one's timer.
    const expectToast = async (expected) => {
      await waitToast(expected);
      await waitFor(d(), async () => (await toast()) === null);
    };

    before(async () => {
      stopWindowManager = await startWindowManager();
      const home = makeHome();
      const { settings } = makeSteamGame(home);
      root = writeSaves(path.dirname(settings));
      out = path.join(home, 'exports');
      fs.mkdirSync(out);
      backups = path.join(home, '.local/share/ASLTModManager/save_backups');
      // The language through LANGUAGE, the character set a real locale's: GTK writes the dialogs' Chinese titles
      // into the window properties through it, where xdotool finds them.
      app = await startApp({ home, env: { LANG: 'C.UTF-8', LANGUAGE: t.language, LC_ALL: '', LC_MESSAGES: '' } });
      await click(d(), '[data-testid="nav-saves"]');
      await waitFor(d(), async () => (await text('[data-testid="slot-profile1"] [data-testid="summary-playtime"]')) !== null);
    });
    after(async () => {
      await app?.stop();
      stopWindowManager?.();
    });

    it('shows the slots of the prefix: a summary, a slot without one, empty cards', async () => {
      assert.ok((await text('[data-testid="saves-page"] h1')) === t.title);
      const one = '[data-testid="slot-profile1"]';
      assert.equal(await text(`${one} [data-testid="summary-playtime"]`), t.playtime);
      assert.equal(await text(`${one} [data-testid="summary-score"]`), '123,456');
      assert.equal(await text(`${one} [data-testid="summary-floors"]`), '57');
      assert.equal(await text(`${one} [data-testid="summary-discovered"]`), t.discovered);
      assert.deepEqual(await texts(`${one} [data-testid="character-row"]`), t.characters);
      assert.ok((await text('[data-testid="slot-profile2-modded"] [data-testid="slot-plain"]')).startsWith(t.plain));
      assert.equal((await texts('[data-empty="true"]')).length, 4);
      assert.equal(await el(`[data-testid="slot-profile2"] [data-testid="btn-export"]`).isEnabled(), false);
      assert.deepEqual(await texts('[data-testid="backup-row"]'), []);
      await shot(`saves-${lang}`);
    });

    it('exports slot 1 where the save dialog says; a dismissed dialog shows nothing', async () => {
      await click(d(), '[data-testid="slot-profile1"] [data-testid="btn-export"]');
      await dismissFileDialog('导出存档');
      await sleep(700);
      assert.equal(await toast(), null);

      await click(d(), '[data-testid="slot-profile1"] [data-testid="btn-export"]');
      const target = path.join(out, `slot1-${lang}.zip`);
      await answerFileDialog('导出存档', target, { save: true });
      await closeWithReturn('导出存档');
      await expectToast(t.exportOk);
      const names = zipNames(target);
      assert.equal(names[0], '_meta.json');
      assert.ok(!names.includes('profile1/'), names.join(','));
      assert.deepEqual(names.slice(1).sort(), [
        'profile1/replays/',
        'profile1/replays/run1.replay',
        'profile1/saves/',
        'profile1/saves/prefs.save',
        'profile1/saves/progress.save',
      ]);
    });

    it('imports the export into a new slot, then into slot 1 with an automatic backup, whose row deletes it', async () => {
      const archive = path.join(out, `slot1-${lang}.zip`);
      await click(d(), '[data-testid="slot-profile3"] [data-testid="btn-import"]');
      await answerFileDialog('导入存档到 profile3', archive);
      await closeWithReturn('导入存档到 profile3');
      await expectToast(t.importOk);
      for (const file of ['saves/progress.save', 'saves/prefs.save', 'replays/run1.replay']) {
        assert.deepEqual(fs.readFileSync(path.join(root, 'profile3', file)), fs.readFileSync(path.join(root, 'profile1', file)));
      }
      assert.equal(await text('[data-testid="slot-profile3"] [data-testid="summary-playtime"]'), t.playtime);
      assert.deepEqual(await texts('[data-testid="backup-row"]'), []); // the slot was new: nothing to back up

      await click(d(), '[data-testid="slot-profile1"] [data-testid="btn-import"]');
      await answerFileDialog('导入存档到 profile1', archive);
      await closeWithReturn('导入存档到 profile1');
      await waitToast(t.importOk);
      await waitFor(d(), async () => (await texts('[data-testid="backup-name"]')).length === 1);
      const [name] = await texts('[data-testid="backup-name"]');
      assert.match(name, /^auto_backup_profile1_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.zip$/);
      assert.deepEqual(fs.readdirSync(backups), [name]);
      assert.ok(zipNames(path.join(backups, name)).includes('profile1/saves/progress.save'));
      await shot(`saves-backup-${lang}`);
      await waitFor(d(), async () => (await toast()) === null);

      await click(d(), '[data-testid="btn-delete-backup"]');
      await expectToast(t.deleted);
      assert.deepEqual(await texts('[data-testid="backup-row"]'), []);
      assert.deepEqual(fs.readdirSync(backups), []);
    });
  });
}
