import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { invoke, startApp } from './harness.js';

describe('the window and its page', () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    await app?.stop();
  });

  it('opens on the embedded page', async () => {
    assert.equal(await app.driver.getTitle(), 'ASLT Mod Manager');
    assert.match(await app.driver.getCurrentUrl(), /^aslt:\/\/localhost\//);
    const text = await app.driver.executeScript('return document.body.innerText');
    assert.match(text, /ASLT Mod Manager/);
  });

  it('answers a command and rejects an unknown one with its name', async () => {
    const locale = await invoke(app.driver, 'get_system_locale');
    assert.equal(locale.ok, true);
    assert.equal(typeof locale.value, 'string');
    assert.deepEqual(await invoke(app.driver, 'x'), { ok: false, error: 'Command x not found' });
    const bad = await invoke(app.driver, 'config_set_nexus_max_concurrent_downloads', { value: 256 });
    assert.equal(bad.ok, false);
    assert.match(bad.error, /^invalid args `value` for command `config_set_nexus_max_concurrent_downloads`: /);
  });

  it('blocks an inline script and a style element the page did not ship', async () => {
    const result = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const s = document.createElement('script');
      s.textContent = 'window.__injected = true;';
      document.head.appendChild(s);
      const st = document.createElement('style');
      st.textContent = 'body { outline: 7px solid rgb(1, 2, 3) !important; }';
      document.head.appendChild(st);
      setTimeout(() => done({ script: window.__injected === true,
                              style: getComputedStyle(document.body).outlineWidth === '7px' }), 200);`);
    assert.deepEqual(result, { script: false, style: false });
  });

  it('refuses to navigate away from its own origin', async () => {
    await app.driver.executeScript('window.location.href = "https://example.com/";');
    await sleep(1000);
    assert.match(await app.driver.getCurrentUrl(), /^aslt:\/\/localhost\//);
    const opened = await app.driver.executeScript('return window.open("https://example.com/") === null');
    assert.equal(opened, true);
  });
});
