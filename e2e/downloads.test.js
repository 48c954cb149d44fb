// Updates from nxm:// links in the real program, tried as a player would: the update asked for on the site's files
// page (caught by a recording browser) and completed by the link, a broken archive rolled back, and the downloads
// panel on a slow download (pause, resume, cancel) in both languages. Screenshots go to build/e2e-screenshots.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { By } from 'selenium-webdriver';
import { makeZip } from './fixtures/nexus.js';
import { click, drawnScreenshot, exe, invoke, makeHome, startApp, waitFor } from './harness.js';

const shots = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', 'build', 'e2e-screenshots');
const tools = path.join(path.dirname(exe), 'tests');

// A fake server of tests/tools as its own process; resolves once it prints its port.
function startServer(program, args) {
  const child = spawn(path.join(tools, program), args, { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.on('error', reject);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve({ base: `http://127.0.0.1:${out.split('\n')[0].trim()}`, stop: () => child.stdin.end() });
    });
  });
}

// A stored (uncompressed) ZIP of the files, made by the zip tool.
// Every file below the folder with its SHA-256, so that a listing tells contents apart.
function treeDigest(dir) {
  const out = [];
  const walk = (d, rel) => {
    for (const name of fs.readdirSync(d).sort()) {
      const p = path.join(d, name);
      if (fs.statSync(p).isDirectory()) walk(p, `${rel}${name}/`);
      else out.push(`${rel}${name} ${crypto.createHash('sha256').update(fs.readFileSync(p)).digest('hex')}`);
    }
  };
  walk(dir, '');
  return out;
}

const manifest = (version) => JSON.stringify({ id: 'foo', name: 'Foo', version });

describe('updates from nxm:// links and the downloads panel', () => {
  let app;
  let nexus;
  let cdn;
  let home;
  let foo;
  const count = (id) => app.driver.executeScript(`return document.querySelectorAll('[data-testid="${id}"]').length`);
  const entryStage = () => app.driver.executeScript(`return document.querySelector('[data-testid="download-entry"]')?.dataset.stage ?? null`);
  const textOf = (id) => app.driver.executeScript(`return document.querySelector('[data-testid="${id}"]')?.textContent ?? null`);
  const events = (name) => app.driver.executeScript(`return window.__events.filter((e) => e.name === arguments[0]).map((e) => e.payload)`, name);
  const browserLinks = () => (fs.existsSync(path.join(home, 'browser-links.txt')) ? fs.readFileSync(path.join(home, 'browser-links.txt'), 'utf8') : '');
  async function screenshot(name) {
    fs.mkdirSync(shots, { recursive: true });
    fs.writeFileSync(path.join(shots, `${name}.png`), await drawnScreenshot(app.driver), 'base64');
  }
  // The player asks for the update, the browser opens the files page, and the site sends the link of the file.
  // Before the first update the binding has no page data, so the page opens without a file; after it, with the
  // latest file the site listed.
  async function updateFrom(fileId, page = 'http://127.0.0.1:9/ashenlattice/mods/47?tab=files&nmm=1') {
    const before = browserLinks().length;
    assert.deepEqual(await invoke(app.driver, 'nexus_request_update', { instanceKey: foo }), { ok: true, value: null });
    await waitFor(app.driver, async () => browserLinks().length > before);
    assert.equal(browserLinks().slice(before), `${page}\n`);
    const url = `nxm://ashenlattice/mods/47/files/${fileId}?key=KEY${fileId}&expires=9999999999`;
    assert.deepEqual(await invoke(app.driver, 'nexus_dispatch_nxm', { url }), { ok: true, value: null });
  }

  before(async () => {
    home = makeHome();
    const files = path.join(home, 'cdn');
    fs.mkdirSync(files);
    makeZip(path.join(files, '120.zip'), { 'Foo/manifest.json': manifest('1.1'), 'Foo/data.txt': 'new' });
    makeZip(path.join(files, '121.zip'), { 'Foo/manifest.json': manifest('1.1'), 'Foo/big.bin': 'P'.repeat(8192) });
    const broken = fs.readFileSync(path.join(files, '121.zip'));
    broken[broken.indexOf('P'.repeat(64)) + 4000] = 0x51;  // the later entry no longer matches its checksum
    fs.writeFileSync(path.join(files, '121.zip'), broken);
    makeZip(path.join(files, '130.zip'), { 'Foo/manifest.json': manifest('1.3'), 'Foo/blob.bin': crypto.randomBytes(8 << 20) });
    cdn = await startServer('fake_download_server', ['--drip', '65536:100', ...['120', '121', '130'].map((f) => path.join(files, `${f}.zip`))]);
    nexus = await startServer('fake_nexus_server', ['--cdn', cdn.base]);

    const game = path.join(home, 'game');
    foo = path.join(game, 'mods', 'Foo');
    fs.mkdirSync(foo, { recursive: true });
    fs.writeFileSync(path.join(foo, 'manifest.json'), manifest('1.0'));
    fs.writeFileSync(path.join(foo, 'data.txt'), 'old');
    fs.writeFileSync(path.join(foo, '.asltmm.nexus'), JSON.stringify({ domain: 'ashenlattice', modId: 47, boundAt: '1' }));
    const data = path.join(home, '.local/share/ASLTModManager');
    fs.mkdirSync(data, { recursive: true });
    fs.writeFileSync(path.join(data, 'config.json'), JSON.stringify({ gamePath: game }));

    // The default handler of web addresses only writes down what it was given.
    const recorder = path.join(home, 'browser');
    fs.writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${path.join(home, 'browser-links.txt')}'\n`);
    fs.chmodSync(recorder, 0o755);
    const apps = path.join(home, '.local/share/applications');
    fs.mkdirSync(apps, { recursive: true });
    fs.writeFileSync(path.join(apps, 'fake-browser.desktop'),
      ['[Desktop Entry]', 'Type=Application', 'Name=Fake Browser', `Exec=${recorder} %u`, 'MimeType=x-scheme-handler/http;', ''].join('\n'));
    fs.writeFileSync(path.join(home, '.config/mimeapps.list'), '[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n');

    app = await startApp({
      home,
      env: {
        ASLTMM_NEXUS_API_BASE: nexus.base,
        ASLTMM_NEXUS_SITE_BASE: 'http://127.0.0.1:9',
        XDG_CACHE_HOME: path.join(home, '.cache'),
        LANG: 'en_US.UTF-8', LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '',
      },
    });
    assert.equal((await invoke(app.driver, 'config_set_nexus_key', { key: 'fake-nexus-key' })).ok, true);
    await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__events = [];
       const keep = (name) => (payload) => window.__events.push({ name, payload });
       Promise.all([
         window.api.onNexusUpdateWaiting(keep('waiting')), window.api.onNexusDownloadProgress(keep('progress')),
         window.api.onNexusUpdateDone(keep('done')), window.api.onNexusUpdateError(keep('error')),
         window.api.onNexusUpdateCancel(keep('cancel')),
       ]).then(() => done());`);
    await waitFor(app.driver, async () => (await app.driver.findElements(By.xpath("//*[text()='Foo']"))).length > 0);
  });
  after(async () => {
    // The Secret Service is shared by every test of the session: leave no key behind.
    if (app) await invoke(app.driver, 'config_set_nexus_key', { key: '' });
    await app?.stop();
    nexus?.stop();
    cdn?.stop();
  });

  it('rolls a broken archive back: the error names the mod, Foo 1.0 stays byte for byte', async () => {
    const before = treeDigest(path.join(home, 'game'));
    await updateFrom(121);
    await waitFor(app.driver, async () => (await events('error')).length === 1);
    const [error] = await events('error');
    assert.equal(error.instanceKey, foo);
    assert.equal(error.retryable, false);
    assert.match(error.error, /^解压失败，已回滚: .*CRC/);
    assert.deepEqual(treeDigest(path.join(home, 'game')), before);
    assert.equal(fs.existsSync(path.join(home, 'game/mods/.asltmm-backup')), false);
    await waitFor(app.driver, async () => (await entryStage()) === 'error');
    assert.match(await textOf('download-line'), /^Extraction failed, the update was rolled back: .*CRC/);
    await screenshot('downloads-error-en');
    await click(app.driver, '[data-testid="download-dismiss"]');
    await waitFor(app.driver, async () => (await count('downloads-panel')) === 0);
  });

  it('replaces Foo 1.0 with 1.1 from the link and leaves no backup', async () => {
    await updateFrom(120);
    await waitFor(app.driver, async () => (await events('done')).length === 1);
    assert.deepEqual(await events('done'), [
      { instanceKey: foo, newInstanceKey: foo, modId: 47, fileId: 120, fileName: 'New-1.2-1700000000.zip' },
    ]);
    assert.equal(fs.readFileSync(path.join(foo, 'data.txt'), 'utf8'), 'new');
    assert.equal(JSON.parse(fs.readFileSync(path.join(foo, 'manifest.json'), 'utf8')).version, '1.1');
    const binding = JSON.parse(fs.readFileSync(path.join(foo, '.asltmm.nexus'), 'utf8'));
    assert.equal(binding.fileId, 120);
    assert.equal(binding.installedFileName, 'New-1.2-1700000000.zip');
    assert.equal(fs.existsSync(path.join(home, 'game/mods/.asltmm-backup')), false);
    await waitFor(app.driver, async () => (await textOf('download-line')) === 'Installed: New-1.2-1700000000.zip');
    assert.match(await textOf('downloads-header'), /Done 1/);
    await screenshot('downloads-done-en');
    const log = fs.readFileSync(path.join(home, 'driver.log'), 'utf8');
    assert.equal(log.includes('KEY120'), false, 'the link key never reaches the log');
  });

  for (const lang of ['en', 'zh']) {
    it(`pauses, resumes and cancels a slow download in the panel (${lang})`, async () => {
      if (lang === 'zh') {
        await click(app.driver, '[data-testid="nav-settings"]');
        await click(app.driver, '[data-testid="language-select"] option[value="zh-CN"]');
        await waitFor(app.driver, async () => (await textOf('nav-settings'))?.includes('设置'));
      }
      const cancels = (await events('cancel')).length;
      const tree = treeDigest(foo);
      await updateFrom(130, 'http://127.0.0.1:9/ashenlattice/mods/47?tab=files&file_id=120&nmm=1');
      await waitFor(app.driver, async () => (await entryStage()) === 'downloading' && (await count('download-bar')) === 1);
      await screenshot(`downloads-running-${lang}`);
      const beforePause = (await events('progress')).length;
      await click(app.driver, '[data-testid="download-pause"]');
      // The click pauses the entry at once; only a progress event sent before the back end took the pause may show
      // it downloading again.
      const stage = await entryStage();
      assert.ok(stage === 'paused' || (await events('progress')).length > beforePause, `stage after pause: ${stage}`);
      await new Promise((r) => setTimeout(r, 500));
      // A chunk already on its way may show the download running again: the player clicks once more.
      if ((await entryStage()) !== 'paused') {
        await click(app.driver, '[data-testid="download-pause"]');
        await new Promise((r) => setTimeout(r, 500));
      }
      const paused = (await events('progress')).length;
      await new Promise((r) => setTimeout(r, 1500));
      assert.equal((await events('progress')).length, paused, 'no progress while paused');
      assert.equal(await entryStage(), 'paused');
      await screenshot(`downloads-paused-${lang}`);
      await click(app.driver, '[data-testid="download-resume"]');
      await waitFor(app.driver, async () => (await events('progress')).length > paused);
      assert.equal(await entryStage(), 'downloading');
      await click(app.driver, '[data-testid="download-cancel"]');
      await waitFor(app.driver, async () => (await events('cancel')).length === cancels + 1);
      assert.equal(await count('downloads-panel'), 0);
      assert.equal((await events('error')).length, 1, 'only the broken archive failed');
      assert.deepEqual(await invoke(app.driver, 'nexus_retry_download', { instanceKey: foo }), {
        ok: false,
        error: '找不到可重试的下载，请重新从 Nexus 触发',
      });
      assert.deepEqual(treeDigest(foo), tree);
    });
  }
});
