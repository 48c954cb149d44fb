// The waits of the harness against a stand-in driver: an element that the page draws anew between two commands is
// looked for again, any other error ends the wait at once.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { error } from 'selenium-webdriver';
import { click, waitFor } from './harness.js';

/** A condition that throws each of `answers` that is an error, and answers the others, in turn. */
function scripted(answers) {
  let calls = 0;
  const condition = async () => {
    const a = answers[Math.min(calls++, answers.length - 1)];
    if (a instanceof Error) throw a;
    return a;
  };
  return { condition, calls: () => calls };
}

describe('waitFor', () => {
  it('asks again while the element is missing or stale', async () => {
    const c = scripted([new error.NoSuchElementError('no such element'), new error.StaleElementReferenceError('stale'), false, true]);
    await waitFor(null, c.condition, 5000);
    assert.equal(c.calls(), 4);
  });

  it('ends at once on any other error', async () => {
    const c = scripted([new error.JavascriptError('boom'), true]);
    await assert.rejects(waitFor(null, c.condition, 5000), { name: 'JavascriptError' });
    assert.equal(c.calls(), 1);
  });

  it('names the last missing element when the time is up', async () => {
    const c = scripted([new error.StaleElementReferenceError('element gone')]);
    await assert.rejects(waitFor(null, c.condition, 300), /condition not met in time \(StaleElementReferenceError: element gone\)/);
  });
});

describe('click', () => {
  it('finds the element again when it was drawn anew before the click', async () => {
    const clicks = [];
    const found = [
      new error.NoSuchElementError('not yet'),
      { click: async () => { throw new error.StaleElementReferenceError('drawn anew'); } },
      { click: async () => clicks.push('clicked') },
    ];
    let n = 0;
    const driver = {
      findElement: async (locator) => {
        assert.equal(locator.using, 'css selector');
        const f = found[n++];
        if (f instanceof Error) throw f;
        return f;
      },
    };
    await click(driver, '[data-testid="x"]', 5000);
    assert.deepEqual(clicks, ['clicked']);
    assert.equal(n, 3);
  });
});
