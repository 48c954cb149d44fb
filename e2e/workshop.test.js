// Workshop details in the real program: the Steam helper process it starts talks to the fake Steam client library
// (built by the C++ tests' build), and the Workshop item's card shows the preview picture it reported.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { makeSteamGame } from './fixtures/steam.js';
import { exe, invoke, makeHome, startApp, waitFor } from './harness.js';

const fakeSteam = path.join(path.dirname(exe), 'fake-steam-complete');
// A 16 x 9 orange picture, so that the card has something real to draw.
const preview =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAJCAIAAAC0SDtlAAAAP0lEQVR42u3LoRWAIABAQcb5IxKNRCORaCQaiUYi0fSf0RFYg8D1C0Y8MOGJGQteWPHGhg92HPjihz9hhyXCBGCA/SFAsx2lAAAAAElFTkSuQmCC';
const shotDir = process.env.ASLTMM_SHOTS || path.join(process.env.TMPDIR || '/tmp', 'asltmm-shots');

describe('Workshop details through the Steam helper', () => {
  let app;
  let log;
  before(async () => {
    const home = makeHome();
    makeSteamGame(home);
    log = path.join(home, 'steam-calls.log');
    app = await startApp({
      home,
      env: {
        LD_LIBRARY_PATH: fakeSteam,
        ASLTMM_FAKE_STEAM: '',
        ASLTMM_FAKE_STEAM_LOG: log,
        ASLTMM_FAKE_STEAM_PREVIEW: preview,
      },
    });
  });
  after(async () => {
    await app?.stop();
  });

  it('shows the preview on the Workshop card', async () => {
    const d = app.driver;
    const card = 'document.querySelector(\'[data-testid="mod-card"][data-key*="555"] img\')';
    await waitFor(d, () => d.executeScript(`const img = ${card}; return !!img && img.complete && img.naturalWidth === 16;`));
    assert.equal(await d.executeScript(`return ${card}.src`), preview);
    assert.match(fs.readFileSync(log, 'utf8'), /^CreateQueryUGCDetailsRequest 555$/m);
    // The picture is drawn on a later frame than the one that decoded it.
    await d.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
    fs.mkdirSync(shotDir, { recursive: true });
    fs.writeFileSync(path.join(shotDir, 'workshop-card.png'), Buffer.from(await d.takeScreenshot(), 'base64'));
  });

  it('answers fetch_workshop_details with the details, or null', async () => {
    const d = app.driver;
    const details = await invoke(d, 'fetch_workshop_details', { workshopId: '555' });
    assert.deepEqual(details, {
      ok: true,
      value: { preview_url: preview, title: 'Fake Item', description: 'Line one\n"Two" 汉字' },
    });
    assert.deepEqual(await invoke(d, 'fetch_workshop_details', { workshopId: 'abc' }), { ok: true, value: null });
  });
});
