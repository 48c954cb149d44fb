import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { exe, invoke, startApp, waitFor } from './harness.js';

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
