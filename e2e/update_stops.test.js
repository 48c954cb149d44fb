// A stop during an update never loses the mod, tried on the real program: the window closed while the new version
// is being put in place waits for it (the page says so) and the program ends once it is in place; a kill at a step
// of the swap leaves the mod its old or its new version byte for byte once the program starts again; a download
// without a mod keeps the old version and its binding; the download cache keeps nothing of ended jobs.
// Screenshots go to build/e2e-screenshots.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { By } from 'selenium-webdriver';
import { makeZip, startFakeNexus } from './fixtures/nexus.js';
import { drawnScreenshot, invoke, makeHome, startApp, startFakeServer, startWindowManager, waitFor, waitForWindowGone } from './harness.js';

const shots = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', 'build', 'e2e-screenshots');
const manifest = (version) => JSON.stringify({ id: 'foo', name: 'Foo', version });
const binding = JSON.stringify({ domain: 'ashenlattice', modId: 47, boundAt: '1' });

// Every entry below the folder, files with their SHA-256, so that a listing tells contents apart.
function treeDigest(dir) {
  const out = [];
  const walk = (d, rel) => {
    for (const name of fs.readdirSync(d).sort()) {
      const p = path.join(d, name);
      if (fs.lstatSync(p).isDirectory()) {
        out.push(`${rel}${name}/`);
        walk(p, `${rel}${name}/`);
      } else out.push(`${rel}${name} ${crypto.createHash('sha256').update(fs.readFileSync(p)).digest('hex')}`);
    }
  };
  walk(dir, '');
  return out;
}

// The mods as a player would compare them: every file byte for byte, except that a binding sidecar counts by what
// it binds (the page refreshes its cached page data on its own whenever the program starts with a key).
function modsState(dir) {
  return treeDigest(dir).map((e) => {
    if (!e.includes('.asltmm.nexus ')) return e;
    const file = path.join(dir, e.slice(0, e.indexOf(' ')));
    const { domain, modId, fileId, installedFileName } = JSON.parse(fs.readFileSync(file, 'utf8'));
    return `${e.slice(0, e.indexOf(' '))} ${JSON.stringify({ domain, modId, fileId, installedFileName })}`;
  });
}

// Whether the program itself (not its driver or web process) still runs with this home.
function programRunning(home) {
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim() !== 'asltmm') continue;
      if (fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)) return true;
    } catch {
      // gone meanwhile
    }
  }
  return false;
}

async function until(condition, ms = 20000) {
  const deadline = Date.now() + ms;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, 100));
  }
}

describe('a stop during an update', () => {
  let nexus;
  let cdn;
  let files;
  before(async () => {
    files = fs.mkdtempSync('/tmp/asltmm-e2e-cdn-');
    // 120: the new version; 110 (another main file of the mod): a wrongly packed upload without a manifest.
    makeZip(path.join(files, '120.zip'), { 'Foo/manifest.json': manifest('1.1'), 'Foo/data.txt': 'new', 'Foo/big.bin': 'B'.repeat(1 << 20) });
    makeZip(path.join(files, '110.zip'), { 'readme.txt': 'loose', 'textures/a.png': 'png' });
    cdn = await startFakeServer('fake_download_server', null, [path.join(files, '120.zip'), path.join(files, '110.zip')]);
    nexus = await startFakeNexus(['--cdn', cdn.base]);
  });
  after(() => {
    nexus?.stop();
    cdn?.stop();
    fs.rmSync(files, { recursive: true, force: true });
  });

  // A home whose game holds Foo 1.0, bound to mod 47.
  function gameHome() {
    const home = makeHome();
    const foo = path.join(home, 'game', 'mods', 'Foo');
    fs.mkdirSync(foo, { recursive: true });
    fs.writeFileSync(path.join(foo, 'manifest.json'), manifest('1.0'));
    fs.writeFileSync(path.join(foo, 'data.txt'), 'old');
    fs.writeFileSync(path.join(foo, '.asltmm.nexus'), binding);
    const data = path.join(home, '.local/share/ASLTModManager');
    fs.mkdirSync(data, { recursive: true });
    fs.writeFileSync(path.join(data, 'config.json'), JSON.stringify({ gamePath: path.join(home, 'game') }));
    return home;
  }
  const mods = (home) => path.join(home, 'game', 'mods');
  const downloads = (home) => path.join(home, '.cache', 'asltmm', 'downloads');
  const leftovers = (home) => treeDigest(mods(home)).filter((e) => e.includes('.asltmm-'));

  async function start(home, env = {}) {
    const app = await startApp({
      home,
      env: { ASLTMM_NEXUS_API_BASE: nexus.base, XDG_CACHE_HOME: path.join(home, '.cache'), LANG: 'en_US.UTF-8', LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '', ...env },
    });
    assert.equal((await invoke(app.driver, 'config_set_nexus_key', { key: 'fake-nexus-key' })).ok, true);
    await waitFor(app.driver, async () => (await app.driver.findElements(By.xpath("//*[text()='Foo']"))).length > 0);
    return app;
  }
  // The Secret Service is shared by every test of the session: no key is left behind.
  const forgetKey = (app) => invoke(app.driver, 'config_set_nexus_key', { key: '' }).catch(() => {});
  async function stop(app, options) {
    await forgetKey(app);
    await app.stop(options);
  }
  // The link of a file of mod 47, which updates the bound Foo.
  const dispatch = (app, fileId) =>
    invoke(app.driver, 'nexus_dispatch_nxm', { url: `nxm://ashenlattice/mods/47/files/${fileId}?key=K${fileId}&expires=9999999999` });

  // The new version as an update without a stop leaves it, and the old one.
  let oldVersion;
  let newVersion;
  it('updates Foo, binds it, and keeps nothing in the download cache', async () => {
    const home = gameHome();
    oldVersion = modsState(mods(home));
    const app = await start(home);
    try {
      await app.driver.executeScript('window.__done = []; window.api.onNexusUpdateDone((p) => window.__done.push(p));');
      assert.deepEqual(await dispatch(app, 120), { ok: true, value: null });
      await waitFor(app.driver, async () => (await app.driver.executeScript('return window.__done.length')) === 1);
      newVersion = modsState(mods(home));
      assert.notDeepEqual(newVersion, oldVersion);
      assert.ok(newVersion.some((e) => e.startsWith('Foo/.asltmm.nexus ')), 'the new version is bound');
      assert.deepEqual(fs.readdirSync(downloads(home)), []);
    } finally {
      await stop(app);
    }
  });

  it('fails an update whose download holds no mod: Foo 1.0 stays byte for byte, bound', async () => {
    const home = gameHome();
    const app = await start(home);
    try {
      await app.driver.executeScript('window.__errors = []; window.api.onNexusUpdateError((p) => window.__errors.push(p));');
      assert.deepEqual(await dispatch(app, 110), { ok: true, value: null });
      await waitFor(app.driver, async () => (await app.driver.executeScript('return window.__errors.length')) === 1);
      const [error] = await app.driver.executeScript('return window.__errors');
      assert.equal(error.instanceKey, path.join(mods(home), 'Foo'));
      assert.equal(error.error, '解压失败，已回滚: 下载的文件中没有可识别的 MOD（缺少 MOD 描述文件），已保留原版本');
      assert.deepEqual(modsState(mods(home)), oldVersion);
      assert.deepEqual(fs.readdirSync(downloads(home)), []);
      await waitFor(app.driver, async () => (await app.driver.executeScript(
        `return document.querySelector('[data-testid="download-line"]')?.textContent ?? ''`)).includes('The download holds no mod'));
      fs.mkdirSync(shots, { recursive: true });
      fs.writeFileSync(path.join(shots, 'update-no-mod-en.png'), await drawnScreenshot(app.driver), 'base64');
    } finally {
      await stop(app);
    }
  });

  for (const [point, expect] of [['update-old-moved', 'old'], ['install-merge-marked', 'new'], ['update-backup-done', 'new']]) {
    it(`is killed at ${point}: the next start leaves Foo its ${expect} version byte for byte`, async () => {
      const home = gameHome();
      const killed = await start(home, { ASLTMM_TEST_STOP_AT: point });
      // The program may be gone before a reply could come back, so none is waited for.
      await killed.driver.executeScript(
        `setTimeout(() => window.__ASLT__.invoke('nexus_dispatch_nxm', { url: arguments[0] }), 100); return true;`,
        'nxm://ashenlattice/mods/47/files/120?key=K120&expires=9999999999');
      await until(() => !programRunning(home));
      await killed.stop({ keepHome: true });
      assert.notDeepEqual(leftovers(home), [], 'the kill left the swap half done');

      const again = await start(home);
      try {
        assert.deepEqual(modsState(mods(home)), expect === 'new' ? newVersion : oldVersion);
        assert.deepEqual(leftovers(home), []);
        assert.deepEqual(fs.readdirSync(downloads(home)), []);
        assert.match(fs.readFileSync(path.join(home, 'driver.log'), 'utf8'), /\[mods\] recovery: /);
      } finally {
        await stop(again);
      }
    });
  }

  for (const lang of ['en', 'zh']) {
    it(`closes the window only once the new version is in place (${lang})`, async () => {
      const home = gameHome();
      const stopWindowManager = lang === 'zh' ? await startWindowManager() : null;
      const env = { ASLTMM_TEST_HOLD_AT: 'update-staged:4000', ...(lang === 'zh' ? { LANG: 'zh_CN.UTF-8' } : {}) };
      const app = await start(home, env);
      try {
        await app.driver.executeScript(
          'window.__stages = []; window.api.onNexusUpdateWaiting((p) => window.__stages.push(p.stage ?? null));');
        assert.deepEqual(await dispatch(app, 120), { ok: true, value: null });
        await waitFor(app.driver, async () => (await app.driver.executeScript('return window.__stages')).includes('extracting'));
        // The swap has begun (its backup is there) and is held once the new version is staged.
        await until(() => fs.existsSync(path.join(mods(home), '.asltmm-backup')));
        await forgetKey(app);  // the job asks for it no more
        if (lang === 'en') {
          // The title bar's close button.
          await app.driver.findElement(By.css('[data-testid="win-close"]')).click();
        } else {
          // The window manager's close (Alt+F4 under openbox).
          const id = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--pid', String(await appPid(home)), '--name', 'ASLT Mod Manager'],
            { encoding: 'utf8' }).split('\n')[0];
          execFileSync('xdotool', ['windowactivate', '--sync', id]);
          execFileSync('xdotool', ['key', 'alt+F4']);  // typed, so that the window manager takes it
        }
        await waitFor(app.driver, async () => (await app.driver.findElements(By.css('[data-testid="closing-overlay"]'))).length === 1);
        const text = await app.driver.findElement(By.css('[data-testid="closing-overlay"]')).getText();
        assert.match(text, lang === 'en' ? /Finishing the installation/ : /正在完成安装/);
        fs.mkdirSync(shots, { recursive: true });
        fs.writeFileSync(path.join(shots, `closing-during-update-${lang}.png`), await drawnScreenshot(app.driver), 'base64');
        assert.equal(programRunning(home), true, 'the program waits for the step');
        await waitForWindowGone(app.driver);
        await until(() => !programRunning(home));
        assert.deepEqual(modsState(mods(home)), newVersion);
        assert.deepEqual(leftovers(home), []);
      } finally {
        await stop(app);
        stopWindowManager?.();
      }
    });
  }
});

// The pid of the program running with this home.
async function appPid(home) {
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim() !== 'asltmm') continue;
      if (fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)) return Number(pid);
    } catch {
      // gone meanwhile
    }
  }
  throw new Error('the program is not running');
}
