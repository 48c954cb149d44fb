// Answers the program's native GTK file dialogs as a user would, by typing into them with xdotool. Needs a window
// manager on the display (startWindowManager), so that the dialog can take the keyboard focus.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';

const run = promisify(execFile);

async function xdotool(...args) {
  const { stdout } = await run('xdotool', args, { timeout: 20000 });
  return stdout.trim();
}

/** Waits for the visible dialog with exactly this title and gives it the keyboard focus. */
export async function focusDialog(title) {
  const escaped = title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const ids = (await xdotool('search', '--sync', '--onlyvisible', '--name', `^${escaped}$`)).split('\n');
  const id = ids[ids.length - 1];
  await xdotool('windowactivate', '--sync', id);
  await sleep(300); // the dialog draws its widgets after it is mapped
}

/**
 * Answers the file dialog titled `title` with `file`: in a save dialog the proposed name is replaced by the whole
 * path; in an open dialog the path goes into the location field (Ctrl+L). Then Enter.
 */
export async function answerFileDialog(title, file, { save = false } = {}) {
  await focusDialog(title);
  await xdotool('key', '--clearmodifiers', save ? 'ctrl+a' : 'ctrl+l');
  await sleep(200);
  await xdotool('type', '--delay', '20', file);
  await sleep(200);
  await xdotool('key', 'Return');
}

/** Dismisses the file dialog titled `title` with Escape. */
export async function dismissFileDialog(title) {
  await focusDialog(title);
  await xdotool('key', 'Escape');
}
