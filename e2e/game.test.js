// The game in the real program: its version from the logs, a launch through a steam:// handler that runs a fake
// game, the running state, the analysis of the run's log after it ends, and the way to the Logs page. Both
// languages; screenshots go to build/e2e-screenshots for a person to look at.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { By } from 'selenium-webdriver';
import { installSteamHandler, LONG_MOD, writeGameLogs } from './fixtures/game.js';
import { makeSteamGame } from './fixtures/steam.js';
import { click, drawnScreenshot, exe, makeHome, startApp, waitFor } from './harness.js';

const shots = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', 'build', 'e2e-screenshots');
const fakeGame = path.join(path.dirname(exe), 'tests', 'fake_game');

async function screenshot(driver, name) {
  fs.mkdirSync(shots, { recursive: true });
  fs.writeFileSync(path.join(shots, `${name}.png`), await drawnScreenshot(driver), 'base64');
}

const TEXTS = {
  en: {
    env: 'en_US.UTF-8',
    version: 'Game version: 0.9.3',
    launch: 'Launch game',
    running: 'Game running',
    refused: 'Game is already running',
    title: 'Game exit analysis',
    viewLog: 'View full log',
    issues: [
      'Null referenceA null reference error happened inside a mod or the game.',
      'Malformed mod manifestThe manifests of these mods lack the id field: NoIdNoId',
    ],
    noIdSample: 'The manifest is malformed, the mod was not loaded',
  },
  zh: {
    env: 'zh_CN.UTF-8',
    version: '游戏版本: 0.9.3',
    launch: '启动游戏',
    running: '游戏运行中',
    refused: '游戏已在运行',
    title: '游戏退出分析',
    viewLog: '查看完整日志',
    issues: ['空引用异常MOD 或游戏内部发生空引用异常。', 'MOD 清单格式错误以下 MOD 的 manifest 文件缺少 id 字段: NoIdNoId'],
    noIdSample: 'manifest 格式不正确，MOD 未加载',
  },
};

for (const [lang, t] of Object.entries(TEXTS)) {
  describe(`launching the game and its exit analysis (${lang})`, () => {
    let app;
    let record;
    const el = (id) => app.driver.findElement(By.css(`[data-testid="${id}"]`));
    const present = async (id) => (await app.driver.findElements(By.css(`[data-testid="${id}"]`))).length > 0;
    // textContent, not the driver's visible text: that leaves out a line cut with an ellipsis.
    const textOf = (id) =>
      app.driver.executeScript(`return document.querySelector('[data-testid="${id}"]')?.textContent ?? null`);
    const textsOf = (id) =>
      app.driver.executeScript(`return [...document.querySelectorAll('[data-testid="${id}"]')].map((e) => e.textContent)`);

    const launchColour = () =>
      app.driver.executeScript(`return getComputedStyle(document.querySelector('[data-testid="btn-launch"]')).backgroundColor`);

    before(async () => {
      const home = makeHome();
      const { settings } = makeSteamGame(home);
      const logsDir = writeGameLogs(path.dirname(settings));
      record = installSteamHandler(home, { logsDir, fakeGame });
      app = await startApp({ home, env: { LANG: t.env, LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '' } });
    });
    after(async () => {
      if (record) fs.writeFileSync(`${record}.quit`, '');
      await app?.stop();
    });

    it('shows the version of the fixture logs in the sidebar', async () => {
      await waitFor(app.driver, async () => (await textOf('game-version')) === t.version);
      assert.equal(await textOf('btn-launch'), t.launch);
    });

    it('launches through the steam:// handler; a click while launching is refused; the button then shows the run', async () => {
      await click(app.driver, '[data-testid="btn-launch"]');
      await waitFor(app.driver, () => fs.existsSync(record));
      assert.equal(fs.readFileSync(path.join(app.home, 'steam-links.txt'), 'utf8'), 'steam://rungameid/2417736\n');
      // Until the poller sees the game the button keeps its first look, and the back end refuses a second launch.
      assert.equal(await textOf('btn-launch'), t.launch);
      await click(app.driver, '[data-testid="btn-launch"]');
      await waitFor(app.driver, async () => (await textOf('toast')) === t.refused);
      await screenshot(app.driver, `game-refused-${lang}`);

      await waitFor(app.driver, async () => (await textOf('btn-launch')) === t.running);
      assert.equal(await el('btn-launch').isEnabled(), false);
      // blue once the colour change has run
      await waitFor(app.driver, async () => (await launchColour()) === 'rgb(37, 99, 235)');
      await screenshot(app.driver, `game-running-${lang}`);
    });

    it('opens the analysis of the run when the game ends, and leads to the Logs page', async () => {
      assert.equal(await present('crash-dialog'), false);
      fs.writeFileSync(`${record}.quit`, '');
      await waitFor(app.driver, () => present('crash-dialog'));
      assert.equal(await textOf('btn-launch'), t.launch);
      await screenshot(app.driver, `crash-dialog-${lang}`);
      const dialog = await el('crash-dialog').getText();
      assert.ok(dialog.includes(t.title), dialog);
      assert.equal(await textOf('crash-log-file'), 'godot.log');
      assert.equal(await textOf('crash-errors'), '4');
      assert.equal(await textOf('crash-warnings'), '1');
      assert.deepEqual(await textsOf('crash-issue'), t.issues);
      const involved = await textsOf('crash-involved');
      assert.deepEqual([involved[0], involved[2]], [
        '2BrokenFailed to load res://mods/Broken/Broken.dll: NullReferenceException: Object reference not set',
        `1NoId${t.noIdSample}`,
      ]);
      // the sample is the start of the line
      assert.ok(involved[1].startsWith(`1${LONG_MOD}Failed to load res://mods/QQQ`), involved[1]);
      // The long name is cut: the sample keeps its room and nothing scrolls sideways.
      const fit = await app.driver.executeScript(`
        const rows = [...document.querySelectorAll('[data-testid="crash-involved"]')];
        const body = document.querySelector('[data-testid="crash-dialog"] .overflow-y-auto');
        return { sample: rows[1].querySelector('[data-testid="crash-sample"]').getBoundingClientRect().width,
                 sideways: body.scrollWidth > body.clientWidth };`);
      assert.ok(fit.sample >= 150 && !fit.sideways, JSON.stringify(fit));

      assert.equal(await el('crash-view-log').getText(), t.viewLog);
      await click(app.driver, '[data-testid="crash-view-log"]');
      await waitFor(app.driver, () => present('logs-page'));
      assert.equal(await present('crash-dialog'), false);
    });
  });
}
