// Small helpers on the page for the end-to-end tests: screenshots into the shots folder, the language switch and
// the page's message and confirm boxes.
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { By } from 'selenium-webdriver';
import { click, drawnScreenshot, waitFor } from './harness.js';

export const shotDir = process.env.ASLTMM_SHOTS || path.join(process.env.TMPDIR || '/tmp', 'asltmm-shots');

export const byTestId = (driver, id) => driver.findElement(By.css(`[data-testid="${id}"]`));

/** How many elements the selector finds, counted in one step in the page. */
export const countOf = (driver, selector) =>
  driver.executeScript('return document.querySelectorAll(arguments[0]).length', selector);

/** The toast's text, or null while none shows (read in one step: it may go between two). */
export const toastText = (driver) =>
  driver.executeScript(`const t = document.querySelector('[data-testid="toast"]'); return t ? t.innerText : null;`);

/** Writes a screenshot of the drawn page as <shots>/<name>.png. */
export async function shot(driver, name) {
  fs.mkdirSync(shotDir, { recursive: true });
  fs.writeFileSync(path.join(shotDir, `${name}.png`), Buffer.from(await drawnScreenshot(driver), 'base64'));
}

/** Stores the page's language and reloads it; returns once the new page is up. */
export async function setLanguage(driver, lang) {
  await driver.executeScript(
    `localStorage.setItem('aslt-lang', arguments[0]); window.__oldPage = true; setTimeout(() => location.reload(), 0);`,
    lang,
  );
  await waitFor(driver, async () => {
    try {
      return await driver.executeScript('return !window.__oldPage && document.readyState === "complete" && !!window.__ASLT__');
    } catch {
      return false; // between the two pages
    }
  });
}

/** Waits for the page's message or confirm box, answers it and gives its text. */
export async function answerBox(d, accept = true, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const box = await d.switchTo().alert();
      const text = await box.getText();
      await (accept ? box.accept() : box.dismiss());
      return text;
    } catch (e) {
      if (e.name !== 'NoSuchAlertError' || Date.now() > deadline) throw e;
      await sleep(100);
    }
  }
}

/** The text of the confirm dialog once it shows, read in one step (no element is held while the page draws). */
export async function dialogText(d) {
  let text = null;
  await waitFor(d, async () => {
    text = await d.executeScript(`const e = document.querySelector('[role="dialog"]'); return e ? e.innerText : null;`);
    return text !== null;
  });
  return text;
}

/** Presses the confirm dialog's button with this label. */
export const pressDialogButton = (d, label) => click(d, By.xpath(`//*[@role="dialog"]//button[text()="${label}"]`));
