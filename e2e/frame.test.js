// The page's frame in the real program: both languages, the welcome screen, the sidebar with a game, the
// title-bar buttons. Screenshots go to build/e2e-screenshots for a person to look at.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { By } from 'selenium-webdriver';
import { makeSteamGame } from './fixtures/steam.js';
import { drawnScreenshot, makeHome, startApp, startWindowManager, waitFor, waitForWindowGone } from './harness.js';
import { answerBox } from './page.js';

const shots = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', 'build', 'e2e-screenshots');

async function screenshot(driver, name) {
  fs.mkdirSync(shots, { recursive: true });
  fs.writeFileSync(path.join(shots, `${name}.png`), await drawnScreenshot(driver), 'base64');
}

const bodyText = (driver) => driver.executeScript('return document.body.innerText');

const visibleCss = (driver, css) =>
  driver.executeScript(
    `const e = document.querySelector(arguments[0]);
     if (!e) return null;
     const r = e.getBoundingClientRect();
     return r.width > 0 && r.height > 0 ? { top: r.top, bottom: r.bottom } : null;`,
    css,
  );
const byTestId = (id) => `[data-testid="${id}"]`;

for (const [lang, welcome, header, noGamePath] of [
  ['en_US.UTF-8', 'Welcome to ASLT Mod Manager', 'Mods', 'No game path detected'],
  ['zh_CN.UTF-8', '欢迎使用 ASLT Mod Manager', 'MOD 管理', '未检测到游戏路径'],
]) {
  const short = lang.slice(0, 2);
  describe(`start-up without a game in ${lang}`, () => {
    let app;
    before(async () => {
      app = await startApp({ env: { LANG: lang, LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '' } });
    });
    after(async () => {
      await app?.stop();
    });

    it('shows the welcome screen in the language of the environment, under the Mods page header and toolbar', async () => {
      const d = app.driver;
      await waitFor(d, async () => (await bodyText(d)).includes(welcome));
      const size = await d.executeScript('return [window.innerWidth, window.innerHeight]');
      assert.deepEqual(size, [1400, 900]);
      assert.equal(await d.findElement(By.css('[data-testid="mods-page"] h1')).getText(), header);
      const controls = ['summary', 'btn-install', 'btn-refresh', 'btn-profiles', 'search', 'view-grid', 'view-list'];
      const boxes = await Promise.all(controls.map((id) => visibleCss(d, byTestId(id))));
      assert.deepEqual(controls.filter((_, i) => !boxes[i]), []);
      const area = await visibleCss(d, `${byTestId('mods-scroll')} ${byTestId('welcome')}`);
      assert.ok(area, 'the welcome screen is in the list area');
      assert.ok(area.top >= Math.max(...boxes.map((b) => b.bottom)), 'the welcome screen is below the toolbar');
      if (short === 'en') assert.doesNotMatch(await bodyText(d), /[\u4e00-\u9fff]/);
      // The page's own Inter is ready from the first frame, offline too.
      const inter = await d.executeScript(
        `return [...document.fonts].filter((f) => f.family.replace(/"/g, '') === 'Inter').map((f) => f.status)`,
      );
      assert.ok(inter.includes('loaded'), `Inter faces: ${inter}`);
      await screenshot(d, `welcome-${short}`);
    });

    it('the list view shows its own hint to choose the game folder', async () => {
      const d = app.driver;
      await d.findElement(By.css(byTestId('view-list'))).click();
      await waitFor(d, async () => !!(await visibleCss(d, byTestId('no-game-path'))));
      assert.ok((await d.findElement(By.css(byTestId('no-game-path'))).getText()).includes(noGamePath));
      assert.equal(await visibleCss(d, byTestId('welcome')), null);
      await screenshot(d, `no-game-list-${short}`);
    });
  });
}

describe('the frame with a game, under a window manager', () => {
  let app;
  let stopWindowManager;
  before(async () => {
    stopWindowManager = await startWindowManager();
    const home = makeHome();
    makeSteamGame(home);
    app = await startApp({ home, env: { LANG: 'en_US.UTF-8', LANGUAGE: '', LC_ALL: '' } });
  });
  after(async () => {
    await app?.stop();
    stopWindowManager?.();
  });

  it('shows the game folder and the enabled count in the sidebar', async () => {
    await waitFor(app.driver, async () => (await bodyText(app.driver)).includes('Ashen Lattice'));
    // The folder shows with init's reply, the count once the scan has answered.
    const count = () => app.driver.findElement(By.css('[data-testid="mods-enabled"]')).getText();
    await waitFor(app.driver, async () => /\d+\/4/.test(await count()));
    await screenshot(app.driver, 'sidebar-with-game');
  });

  it('maximises and restores from the title bar, and closes the program', async () => {
    const size = () => app.driver.executeScript('return [window.outerWidth, window.outerHeight]');
    const before = await size();
    // The buttons are pressed in the page, as a player's click would; the window manager then changes the window.
    const press = (id) => app.driver.executeScript(`document.querySelector('[data-testid="${id}"]').click()`);
    await press('win-maximize');
    await waitFor(app.driver, async () => (await size())[0] > before[0]);
    await press('win-maximize');
    await waitFor(app.driver, async () => (await size())[0] === before[0]);
    // The window goes away with its page, so the close button is pressed after the script has returned.
    await app.driver.executeScript(`setTimeout(() => document.querySelector('[data-testid="win-close"]').click(), 200)`);
    await waitForWindowGone(app.driver);
  });
});

describe('a settings file that cannot be read', () => {
  const home = makeHome();
  const { game } = makeSteamGame(home);
  const config = path.join(home, '.local/share/ASLTModManager/config.json');
  const damaged = '{\n  "gamePath": "/elsewhere/Ashen Lattice",\n  "language": "en-US",\n}\n';
  fs.mkdirSync(path.dirname(config), { recursive: true });
  fs.writeFileSync(config, damaged);
  let app;
  after(async () => {
    await app?.stop();
  });

  it('is kept beside it, the page says so once, and the found game is stored', async () => {
    app = await startApp({ home, env: { LANG: 'en_US.UTF-8', LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '' } });
    const d = app.driver;
    const text = await answerBox(d);
    const match = /^The settings file could not be read, so the settings start from their defaults\. The old file is kept as (\/.+)$/.exec(text);
    assert.ok(match, text);
    assert.equal(path.dirname(match[1]), path.dirname(config));
    assert.match(path.basename(match[1]), /^config\.json\.damaged-\d{8}-\d{6}$/);
    assert.equal(fs.readFileSync(match[1], 'utf8'), damaged);
    assert.deepEqual(JSON.parse(fs.readFileSync(config, 'utf8')), { gamePath: game });
    await waitFor(d, async () => (await bodyText(d)).includes('Alpha'));

    // The next start has nothing more to say, and keeps no second copy.
    await app.stop({ keepHome: true });
    app = await startApp({ home, env: { LANG: 'en_US.UTF-8', LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '' } });
    await waitFor(app.driver, async () => (await bodyText(app.driver)).includes('Alpha'));
    await assert.rejects(answerBox(app.driver, true, 1000), { name: 'NoSuchAlertError' });
    const copies = fs.readdirSync(path.dirname(config)).filter((n) => n.startsWith('config.json.damaged-'));
    assert.equal(copies.length, 1);
  });
});
