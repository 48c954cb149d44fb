import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { exe, invoke, makeHome, startApp, waitFor } from './harness.js';

// The default handler of nxm:// as GLib's own tool reports it for the program's home: its entry's id, or null.
function gioDefault(home) {
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    LANG: 'C',
    LC_ALL: 'C',
  };
  const out = execFileSync('gio', ['mime', 'x-scheme-handler/nxm'], { env, encoding: 'utf8' });
  const first = out.split('\n')[0];
  if (first.startsWith('No default applications')) return null;
  return first.slice(first.lastIndexOf(': ') + 2);
}


describe('nxm:// links and downloads in the real program', () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    await app?.stop();
  });

  it('registers itself as the handler of nxm:// links at start', async () => {
    const self = fs.realpathSync(exe);
    const entry = fs.readFileSync(path.join(app.home, '.local/share/applications/com.aslt.mod-manager.desktop'), 'utf8');
    assert.ok(entry.split('\n').includes(`Exec="${self}" %u`), entry);
    assert.ok(entry.split('\n').includes('MimeType=x-scheme-handler/nxm;'), entry);
    const icon = fs.readFileSync(path.join(app.home, '.local/share/icons/com.aslt.mod-manager.png'));
    assert.equal(icon.subarray(1, 4).toString(), 'PNG');
    const lists = fs.readFileSync(path.join(app.home, '.config/mimeapps.list'), 'utf8');
    assert.match(lists, /^\[Default Applications\]\nx-scheme-handler\/nxm=com\.aslt\.mod-manager\.desktop;$/m);

    assert.deepEqual(await invoke(app.driver, 'nexus_check_nxm_registration'), {
      ok: true,
      value: { registered: true, command: `${self} %u`, points_to_self: true },
    });
    assert.deepEqual(await invoke(app.driver, 'nexus_reregister_nxm'), { ok: true, value: null });
    assert.equal(gioDefault(app.home), 'com.aslt.mod-manager.desktop');
  });

  it("reports a malformed link to the page's listener, shown up to its query", async () => {
    await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__linkErrors = [];
       window.api.onNexusUpdateError((p) => window.__linkErrors.push(p)).then(() => done());`);
    const pasted = await invoke(app.driver, 'nexus_dispatch_nxm', { url: '  nxm://ashenlattice/mods/x/files/2?key=SECRETKEY ' });
    assert.deepEqual(pasted, { ok: true, value: null });
    await waitFor(app.driver, async () => (await app.driver.executeScript('return window.__linkErrors.length')) >= 1);
    assert.deepEqual(await app.driver.executeScript('return window.__linkErrors'), [
      { error: '无法解析 NXM 链接: nxm://ashenlattice/mods/x/files/2' },
    ]);

    assert.deepEqual(await invoke(app.driver, 'nexus_dispatch_nxm', { url: 'https://www.nexusmods.com/' }), {
      ok: false,
      error: '链接必须以 nxm:// 开头',
    });
    const output = fs.readFileSync(path.join(app.home, 'driver.log'), 'utf8');
    assert.match(output, /\[nexus\] dispatch_nxm_url: failed to parse 'nxm:\/\/ashenlattice\/mods\/x\/files\/2'/);
    assert.equal(output.includes('SECRETKEY'), false);
  });

  it('answers the download commands for keys that have no download', async () => {
    for (const name of ['nexus_pause_download', 'nexus_resume_download', 'nexus_cancel_download', 'nexus_cancel_pending']) {
      assert.deepEqual(await invoke(app.driver, name, { instanceKey: '/no/such/mod' }), { ok: true, value: null }, name);
    }
    assert.deepEqual(await invoke(app.driver, 'nexus_retry_download', { instanceKey: '/no/such/mod' }), {
      ok: false,
      error: '找不到可重试的下载，请重新从 Nexus 触发',
    });
  });
});

describe('the nxm:// association as the desktop sees it', () => {
  it("leaves the scheme to another program at start, says so, and takes it when asked", async () => {
    const home = makeHome();
    const other = path.join(home, 'other-manager');
    fs.writeFileSync(other, '#!/bin/sh\nexit 0\n', { mode: 0o755 });
    fs.mkdirSync(path.join(home, '.local/share/applications'), { recursive: true });
    fs.writeFileSync(
      path.join(home, '.local/share/applications/other-manager.desktop'),
      `[Desktop Entry]\nType=Application\nName=Other Manager\nExec=${other} %u\nMimeType=x-scheme-handler/nxm;\n`,
    );
    const chosen = '[Default Applications]\nx-scheme-handler/nxm=other-manager.desktop;\ntext/html=firefox.desktop\n';
    fs.writeFileSync(path.join(home, '.config/mimeapps.list'), chosen);
    assert.equal(gioDefault(home), 'other-manager.desktop');

    const app = await startApp({ home });
    try {
      assert.deepEqual(await invoke(app.driver, 'nexus_check_nxm_registration'), {
        ok: true,
        value: { registered: true, command: `${other} %u`, points_to_self: false },
      });
      assert.equal(fs.readFileSync(path.join(home, '.config/mimeapps.list'), 'utf8'), chosen);
      assert.equal(gioDefault(home), 'other-manager.desktop');
      const output = fs.readFileSync(path.join(home, 'driver.log'), 'utf8');
      assert.ok(output.includes(`[deep-link] nxm:// is held by another program (${other} %u); left as it is`), output);

      assert.deepEqual(await invoke(app.driver, 'nexus_reregister_nxm'), { ok: true, value: null });
      assert.equal(gioDefault(home), 'com.aslt.mod-manager.desktop');
      const after = await invoke(app.driver, 'nexus_check_nxm_registration');
      assert.equal(after.value.points_to_self, true);
      assert.match(fs.readFileSync(path.join(home, '.config/mimeapps.list'), 'utf8'), /text\/html=firefox\.desktop/);
    } finally {
      await app.stop();
    }
  });

  it('registers a program whose path holds "%" through a launcher the desktop can start', async () => {
    const home = makeHome();
    const folder = path.join(home, 'Games 100%');
    fs.mkdirSync(folder);
    const copy = path.join(folder, 'asltmm');
    fs.copyFileSync(fs.realpathSync(exe), copy);
    fs.chmodSync(copy, 0o755);
    const app = await startApp({ home, binary: copy });
    try {
      const launcher = path.join(home, '.local/share/ASLTModManager/bin/asltmm');
      assert.equal(fs.readlinkSync(launcher), copy);
      assert.equal(gioDefault(home), 'com.aslt.mod-manager.desktop');
      assert.deepEqual(await invoke(app.driver, 'nexus_check_nxm_registration'), {
        ok: true,
        value: { registered: true, command: `${launcher} %u`, points_to_self: true },
      });
    } finally {
      await app.stop();
    }
  });
});
