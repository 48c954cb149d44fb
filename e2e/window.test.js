import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { invoke, startApp, startWindowManager, waitFor, waitForWindowGone } from './harness.js';

// The title-bar commands need a window manager that maximises and restores windows.
describe('the window commands under a window manager', () => {
  let stopWindowManager;
  let app;
  before(async () => {
    stopWindowManager = await startWindowManager();
    app = await startApp();
  });
  after(async () => {
    await app?.stop();
    stopWindowManager?.();
  });

  const size = () => app.driver.executeScript('return [window.outerWidth, window.outerHeight]');

  it('maximises, and a second maximise restores the earlier size', async () => {
    const before = await size();
    assert.deepEqual(await invoke(app.driver, 'window_maximize'), { ok: true, value: null });
    await waitFor(app.driver, async () => (await size())[0] > before[0]);
    assert.deepEqual(await invoke(app.driver, 'window_maximize'), { ok: true, value: null });
    await waitFor(app.driver, async () => {
      const now = await size();
      return now[0] === before[0] && now[1] === before[1];
    });
  });

  it('answers the locale and the settings commands from the real program', async () => {
    const locale = await invoke(app.driver, 'get_system_locale');
    assert.equal(locale.ok, true);
    assert.deepEqual(await invoke(app.driver, 'config_get_nexus'), {
      ok: true,
      value: { hasKey: false, keyPreview: null, domain: 'ashenlattice', maxConcurrentDownloads: 2 },
    });
    assert.deepEqual(await invoke(app.driver, 'config_set_nexus_domain', { domain: 'a.b' }), {
      ok: false,
      error: "域名 'a.b' 包含非法字符 '.'，只允许英文、数字、连字符和下划线",
    });
    assert.deepEqual(await invoke(app.driver, 'app_init'), { ok: true, value: { gamePath: null, modsDir: null } });
    const missing = await invoke(app.driver, 'shell_open_path', { path: '/no/such/path' });
    assert.deepEqual(missing, { ok: false, error: '路径不存在: /no/such/path' });
  });

  it('closes the window, which ends the program', async () => {
    // The window goes away with its page, so the call is sent without waiting for its reply.
    await app.driver.executeScript('setTimeout(() => window.__ASLT__.invoke("window_close", {}), 200); return true;');
    await waitForWindowGone(app.driver);
  });
});
