import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { changeLanguage } from '../src/i18n';
import { installBridge } from '../src/lib/bridge';
import { LogsPage } from '../src/features/logs/LogsPage';
import { countLevels, filterLines, lineTone, splitLines } from '../src/features/logs/logLines';
import { installFakeShell, type FakeReplies } from './fakeShell';

beforeAll(() => {
  installFakeShell();
  installBridge();
});
beforeEach(async () => {
  await changeLanguage('en-US');
});
afterEach(() => vi.restoreAllMocks());

const flush = () =>
  act(async () => {
    for (let i = 0; i < 3; i++) await new Promise((r) => setTimeout(r, 0));
  });

const SAMPLE = ['[INFO] start', '[WARN] slow Frame', '[ERROR] Mod FOO failed', 'plain foo', '[ERROR] [WARN] both'];

describe('log lines', () => {
  it.each([
    ['all', '', SAMPLE],
    ['warn', '', ['[WARN] slow Frame', '[ERROR] Mod FOO failed', '[ERROR] [WARN] both']],
    ['error', '', ['[ERROR] Mod FOO failed', '[ERROR] [WARN] both']],
    ['all', 'FOO', ['[ERROR] Mod FOO failed', 'plain foo']],
    ['all', 'foo', ['[ERROR] Mod FOO failed', 'plain foo']],
    ['error', 'Foo', ['[ERROR] Mod FOO failed']],
    ['all', '[error]', ['[ERROR] Mod FOO failed', '[ERROR] [WARN] both']],
  ] as const)('level %s, search %j', (level, search, kept) => {
    expect(filterLines(SAMPLE, level, search)).toEqual(kept);
  });

  it('counts over every line; tones by the first mark found; an empty text has no lines', () => {
    expect(countLevels(SAMPLE)).toEqual({ errors: 2, warns: 2 });
    expect(SAMPLE.map(lineTone)).toEqual(['info', 'warn', 'error', 'plain', 'error']);
    expect(splitLines('')).toEqual([]);
    expect(splitLines('a\r\nb\n')).toEqual(['a\r', 'b', '']);
  });
});

const numbered = (n: number, mark = '[INFO]') => Array.from({ length: n }, (_, i) => `${mark} line ${i + 1}`).join('\n');

async function renderPage(replies: FakeReplies) {
  const fake = installFakeShell({ replies });
  render(<LogsPage />);
  await flush();
  return fake;
}

const rows = () => Array.from(screen.getByTestId('log-lines').querySelectorAll('div'));
const rowTexts = () => rows().map((r) => r.textContent);
const counts = () => screen.getByTestId('log-counts').textContent;
const click = async (id: string) => {
  fireEvent.click(screen.getByTestId(id));
  await flush();
};

// Drawing thousands of rows in jsdom takes seconds on a busy machine.
const MANY_ROWS = { timeout: 30_000 };

describe('LogsPage', () => {
  it('shows the note of a log cut to its end in the page\'s language, and leaves a game line as it is', async () => {
    const content = ['[... 日志过长，仅显示末尾部分 ...]', '[INFO] 游戏已在运行'].join('\n');
    await renderPage({ logs_get_latest: { files: ['godot.log'], content } });
    expect(rows().map((r) => r.textContent?.replace(/^\s*\d+/, ''))).toEqual([
      '[... the log is too long, only its end is shown ...]',
      '[INFO] 游戏已在运行',
    ]);
    await act(async () => {
      await changeLanguage('zh-CN');
    });
    expect(rows()[0].textContent?.replace(/^\s*\d+/, '')).toBe('[... 日志过长，仅显示末尾部分 ...]');
  });

  it('pages 4500 lines in steps of 2000', MANY_ROWS, async () => {
    await renderPage({ logs_get_latest: { files: ['godot.log'], content: numbered(4500) } });
    expect(rows()).toHaveLength(2000);
    expect(screen.getByTestId('log-load-more').textContent).toBe('2500 more lines — click to load more');
    await click('log-load-more');
    expect(rows()).toHaveLength(4000);
    expect(screen.getByTestId('log-load-more').textContent).toBe('500 more lines — click to load more');
    await click('log-load-more');
    expect(rows()).toHaveLength(4500);
    expect(screen.queryByTestId('log-load-more')).toBeNull();
    expect(rowTexts()[4499]).toBe('4500[INFO] line 4500');
  });

  it('choosing a file reads it and shows 2000 lines again; refreshing keeps the count and takes the newest', MANY_ROWS, async () => {
    let latest = numbered(4500);
    const fake = await renderPage({
      logs_get_latest: () => ({ files: ['godot.log', 'godot2026-01-01T10.00.00.log'], content: latest }),
      logs_read: ({ fileName }) => (fileName === 'godot.log' ? latest : numbered(3000, '[WARN]')),
    });
    const select = screen.getByTestId('log-file') as HTMLSelectElement;
    expect(select.value).toBe('godot.log');
    expect([...select.options].map((o) => o.value)).toEqual(['godot.log', 'godot2026-01-01T10.00.00.log']);
    await click('log-load-more');
    expect(rows()).toHaveLength(4000);

    latest = numbered(5000);
    await click('btn-logs-refresh');
    expect(rows()).toHaveLength(4000);
    expect(screen.getByTestId('log-load-more').textContent).toBe('1000 more lines — click to load more');

    fireEvent.change(select, { target: { value: 'godot2026-01-01T10.00.00.log' } });
    await flush();
    expect(fake.calls.filter((c) => c.name === 'logs_read').map((c) => c.args)).toEqual([
      { fileName: 'godot2026-01-01T10.00.00.log' },
    ]);
    expect(select.value).toBe('godot2026-01-01T10.00.00.log');
    expect(rows()).toHaveLength(2000);
    expect(counts()).toBe('3000 warning(s)');
  });

  it('filters, searches in any letter case and numbers the filtered lines from 1', async () => {
    await renderPage({ logs_get_latest: { files: ['godot.log'], content: SAMPLE.join('\n') } });
    expect(counts()).toBe('2 error(s) · 2 warning(s)');
    expect(rowTexts()).toEqual(['  1[INFO] start', '  2[WARN] slow Frame', '  3[ERROR] Mod FOO failed', '  4plain foo', '  5[ERROR] [WARN] both']);
    expect(rows().map((r) => r.className.match(/text-(red|amber|gray)-\d+/)?.[0])).toEqual([
      'text-gray-600', 'text-amber-700', 'text-red-700', 'text-gray-400', 'text-red-700',
    ]);

    await click('log-level-error');
    expect(rowTexts()).toEqual(['  1[ERROR] Mod FOO failed', '  2[ERROR] [WARN] both']);
    expect(screen.getByTestId('log-level-error').getAttribute('aria-pressed')).toBe('true');
    await click('log-level-warn');
    expect(rowTexts()).toHaveLength(3);

    await click('log-level-all');
    fireEvent.change(screen.getByTestId('log-search'), { target: { value: 'FOO' } });
    await flush();
    const upper = rowTexts();
    fireEvent.change(screen.getByTestId('log-search'), { target: { value: 'foo' } });
    await flush();
    expect(rowTexts()).toEqual(upper);
    expect(upper).toEqual(['  1[ERROR] Mod FOO failed', '  2plain foo']);
    // the counts stay those of the whole text
    expect(counts()).toBe('2 error(s) · 2 warning(s)');

    fireEvent.change(screen.getByTestId('log-search'), { target: { value: 'nothing like it' } });
    await flush();
    expect(screen.getByTestId('log-empty').textContent).toBe('No log content');
  });

  it.each([
    ['errors only', '[ERROR] a\nb', '1 error(s)'],
    ['warnings only', '[WARN] a', '1 warning(s)'],
    ['neither', 'a', 'No errors or warnings'],
  ])('counts with %s', async (_name, content, text) => {
    await renderPage({ logs_get_latest: { files: ['godot.log'], content } });
    expect(counts()).toBe(text);
  });

  it('an empty text or no logs folder shows the empty note and no line; Chinese texts', async () => {
    await changeLanguage('zh-CN');
    await renderPage({ logs_get_latest: { files: [], content: '' } });
    expect(rows()).toHaveLength(0);
    expect(screen.getByTestId('log-empty').textContent).toBe('暂无日志内容');
    expect(counts()).toBe('暂无错误或警告');
    expect((screen.getByTestId('log-search') as HTMLInputElement).placeholder).toBe('搜索日志...');
    expect(screen.getByTestId('log-level-error').textContent).toBe('仅错误');
  });

  it('shows only the answer to the latest choice', async () => {
    const answers: Record<string, (v: string) => void> = {};
    await renderPage({
      logs_get_latest: { files: ['a.log', 'b.log'], content: 'newest' },
      logs_read: ({ fileName }) => new Promise<string>((resolve) => (answers[fileName] = resolve)),
    });
    const select = screen.getByTestId('log-file');
    fireEvent.change(select, { target: { value: 'b.log' } });
    fireEvent.change(select, { target: { value: 'a.log' } });
    await act(async () => answers['a.log']('text of a'));
    await act(async () => answers['b.log']('text of b'));
    await flush();
    expect(rowTexts()).toEqual(['  1text of a']);
  });
});
