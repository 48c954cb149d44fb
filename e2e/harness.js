// Starts the real program under WebKitWebDriver and gives tests a driver plus helpers to call the back end.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { By, WebDriver, Capabilities } from 'selenium-webdriver';
import http from 'selenium-webdriver/http/index.js';

const here = path.dirname(new URL(import.meta.url).pathname);
export const exe = process.env.ASLTMM_EXE || path.resolve(here, '..', 'build', 'asltmm');

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on('error', reject);
  });
}

async function waitForDriver(url, deadline) {
  while (Date.now() < deadline) {
    try {
      const res = await fetch(`${url}/status`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  throw new Error('WebKitWebDriver did not start');
}

// Starts one of the fake servers of tests/tools (built beside the program) as its own process; resolves with its
// base URL and a function that stops it. `override` names an environment variable that may point elsewhere.
export function startFakeServer(name, override, args = []) {
  const program = (override && process.env[override]) || path.join(path.dirname(exe), 'tests', name);
  const child = spawn(program, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.on('error', reject);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const line = out.split('\n');
      if (line.length > 1) resolve({ base: `http://127.0.0.1:${line[0].trim()}`, stop: () => child.stdin.end() });
    });
  });
}

// Starts openbox on the test's display, for tests that need a window manager (maximise, restore); returns a
// function that stops it.
export async function startWindowManager() {
  const wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  await sleep(500);
  return () => wm.kill();
}

// A private home for one program start: its data folder, runtime folder and settings stay inside.
export function makeHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'asltmm-e2e-'));
  for (const d of ['.local/share', '.config', 'run']) fs.mkdirSync(path.join(home, d), { recursive: true });
  fs.chmodSync(path.join(home, 'run'), 0o700);
  return home;
}

// Writes a text file, making its folders first.
export function writeText(file, text) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
}

// Starts the program (another copy of it with `binary`) with the given environment additions; returns
// { driver, home, stop }.
export async function startApp({ env = {}, home = makeHome(), binary = exe } = {}) {
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: {
      ...process.env,
      HOME: home,
      XDG_DATA_HOME: path.join(home, '.local/share'),
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_RUNTIME_DIR: path.join(home, 'run'),
      ASLTMM_AUTOMATION: '1',
      ...env,
    },
    // Not the runner's own pipes: a program left behind would hold them open and keep the runner waiting.
    stdio: ['ignore', fs.openSync(path.join(home, 'driver.log'), 'a'), fs.openSync(path.join(home, 'driver.log'), 'a')],
  });
  await waitForDriver(url, Date.now() + 15000);
  const caps = new Capabilities();
  caps.set('webkitgtk:browserOptions', { binary, args: [] });
  const executor = new http.Executor(new http.HttpClient(url));
  const driver = await WebDriver.createSession(executor, caps);
  await driver.manage().setTimeouts({ script: 30000 });
  await waitFor(driver, () => driver.executeScript('return document.readyState === "complete" && !!window.__ASLT__'));
  return {
    driver,
    home,
    // Ends the program; the home is removed unless it is kept for a later start.
    async stop({ keepHome = false } = {}) {
      try {
        await driver.quit();
      } catch {
        // the program may already have ended
      }
      driverProcess.kill();
      killProgramsOf(home);
      if (process.env.ASLTMM_E2E_SHOW_LOGS) process.stderr.write(fs.readFileSync(path.join(home, 'driver.log'), 'utf8'));
      if (!keepHome) fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

// Ends any process still running with this home (the program, should the driver have left it behind).
function killProgramsOf(home) {
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const env = fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
      if (env.includes(`HOME=${home}`)) process.kill(Number(pid), 'SIGKILL');
    } catch {
      // gone already, or not ours to read
    }
  }
}

// What the driver answers for an element that is not there, or no longer there: the page may draw anything anew
// between two commands (a new list, a dialog that opens or closes).
const ELEMENT_GONE = new Set(['NoSuchElementError', 'StaleElementReferenceError']);

/**
 * Waits until `condition` answers true. A condition that meets a missing or stale element answers "not yet" and is
 * asked again; any other error ends the wait. At the end of the time the last such error is named.
 */
export async function waitFor(driver, condition, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    let gone = null;
    try {
      if (await condition()) return;
    } catch (e) {
      if (!ELEMENT_GONE.has(e?.name)) throw e;
      gone = e;
    }
    if (Date.now() > deadline) throw new Error(`condition not met in time${gone ? ` (${gone.name}: ${gone.message})` : ''}`);
    await sleep(100);
  }
}

/** Finds the element (a CSS selector or a locator) and clicks it, again while it is missing or drawn anew. */
export function click(driver, target, timeoutMs) {
  const locator = typeof target === 'string' ? By.css(target) : target;
  return waitFor(driver, async () => {
    await (await driver.findElement(locator)).click();
    return true;
  }, timeoutMs);
}

// Waits until the program's window (and with it the session's browsing context) is gone.
export function waitForWindowGone(driver) {
  return waitFor(driver, async () => {
    try {
      await driver.getTitle();
      return false;
    } catch {
      return true;
    }
  });
}

// A screenshot (base64 PNG) taken after two drawn frames: one taken at once can show a frame half drawn.
export async function drawnScreenshot(driver) {
  await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
  return driver.takeScreenshot();
}

// Calls a command through the shell's script API; returns { ok, value } or { ok: false, error }.
export function invoke(driver, name, args = {}) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__ASLT__.invoke(arguments[0], arguments[1]).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error }));`,
    name,
    args,
  );
}
