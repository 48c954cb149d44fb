import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { changeLanguage, currentLanguage } from '../src/i18n';
import { installBridge } from '../src/lib/bridge';
import { DISPLAY_SWITCHES, loadDisplaySettings, type DisplaySettings } from '../src/lib/storage';
import type { NoteMap } from '../src/lib/types';
import { SettingsPage } from '../src/features/settings/SettingsPage';
import { installFakeShell, type FakeShell } from './fakeShell';

beforeAll(() => {
  installFakeShell();
  installBridge();
});

const navDescriptor = Object.getOwnPropertyDescriptor(window.navigator, 'language');
function setWebViewLanguage(v: string) {
  Object.defineProperty(window.navigator, 'language', { value: v, configurable: true });
}

beforeEach(async () => {
  await changeLanguage('en-US');
  localStorage.clear();
});
afterEach(() => {
  vi.restoreAllMocks();
  if (navDescriptor) Object.defineProperty(window.navigator, 'language', navDescriptor);
});

const IDLE_BATCH = { checking: false, progress: null, updating: null, checkAll: async () => {}, updateAll: async () => {} };

const flush = () =>
  act(async () => {
    await new Promise((r) => setTimeout(r, 0));
  });

function Harness({ initialNotes = {}, initialDisplay }: { initialNotes?: NoteMap; initialDisplay?: DisplaySettings }) {
  const [notes, setNotes] = useState<NoteMap>(initialNotes);
  const [display, setDisplay] = useState<DisplaySettings>(initialDisplay ?? loadDisplaySettings());
  return (
    <SettingsPage
      displaySettings={display}
      setDisplaySettings={(d) => {
        setDisplay(d);
        localStorage.setItem('asltmm.displaySettings', JSON.stringify(d));
      }}
      notes={notes}
      setNotes={(n) => {
        setNotes(n);
        localStorage.setItem('asltmm.notes', JSON.stringify(n));
      }}
      onModRefresh={() => {}}
      nexusBatch={IDLE_BATCH}
    />
  );
}

const select = () => screen.getByTestId('language-select') as HTMLSelectElement;

async function choose(value: string) {
  fireEvent.change(select(), { target: { value } });
  await flush();
  await flush();
}

describe('language card', () => {
  it.each([
    [null, ''],
    ['', ''],
    ['zh-CN', 'zh-CN'],
    ['en-US', 'en-US'],
  ])('opens with the stored language %j as %j and leaves the interface language alone', async (stored, shown) => {
    installFakeShell({ replies: { config_get_language: stored } });
    render(<Harness />);
    await flush();
    expect(select().value).toBe(shown);
    expect(currentLanguage()).toBe('en-US');
  });

  it('shows follow the system when the language cannot be read', async () => {
    installFakeShell({ replies: { config_get_language: () => Promise.reject('io') } });
    render(<Harness />);
    await flush();
    expect(select().value).toBe('');
  });

  it('lists follow the system, Chinese, English in this order', async () => {
    installFakeShell({ replies: { config_get_language: null } });
    render(<Harness />);
    await flush();
    expect([...select().options].map((o) => [o.value, o.textContent])).toEqual([
      ['', 'Follow system'],
      ['zh-CN', '简体中文'],
      ['en-US', 'English'],
    ]);
  });

  it('a chosen language is stored and switched to', async () => {
    const fake = installFakeShell({ replies: { config_get_language: null, config_set_language: null } });
    render(<Harness />);
    await flush();
    await choose('zh-CN');
    expect(fake.calls.find((c) => c.name === 'config_set_language')?.args).toEqual({ language: 'zh-CN' });
    expect(currentLanguage()).toBe('zh-CN');
    expect(localStorage.getItem('aslt-lang')).toBe('zh-CN');
    expect(screen.getByText('界面语言')).toBeTruthy();
    expect(fake.names()).not.toContain('get_system_locale');
  });

  it.each<[string, Record<string, unknown>, string, string]>([
    ['system zh-TW', { get_system_locale: 'zh-TW' }, 'en-US', 'zh-CN'],
    ['system en-GB', { get_system_locale: 'en-GB' }, 'zh-CN', 'en-US'],
    ['empty system reply, web view zh', { get_system_locale: '' }, 'zh-CN', 'zh-CN'],
    ['failing system call, web view zh', { get_system_locale: () => Promise.reject('no') }, 'zh-CN', 'zh-CN'],
    ['failing system call, web view fr', { get_system_locale: () => Promise.reject('no') }, 'fr-FR', 'en-US'],
    ['failing settings write', { config_set_language: () => Promise.reject('disk'), get_system_locale: 'zh-CN' }, 'en-US', 'zh-CN'],
  ])('follow the system with %s', async (_name, replies, webView, want) => {
    setWebViewLanguage(webView);
    const fake = installFakeShell({ replies: { config_get_language: 'en-US', config_set_language: null, ...replies } });
    render(<Harness />);
    await flush();
    await choose('');
    expect(select().value).toBe('');
    expect(fake.calls.find((c) => c.name === 'config_set_language')?.args).toEqual({ language: null });
    expect(currentLanguage()).toBe(want);
    expect(localStorage.getItem('aslt-lang')).toBe(want);
  });
});

describe('display card', () => {
  it('shows a missing switch as on and stores the first click as off', async () => {
    localStorage.setItem('asltmm.displaySettings', JSON.stringify({ showAuthor: false }));
    installFakeShell({ replies: { config_get_language: null } });
    render(<Harness />);
    await flush();
    const states = DISPLAY_SWITCHES.map((n) => screen.getByTestId(`switch-${n}`).getAttribute('aria-checked'));
    expect(states).toEqual(['true', 'false', 'true', 'true', 'true', 'true', 'true']);
    const tags = screen.getByTestId('switch-showTags');
    expect(tags.getAttribute('title')).toBe('Click to hide');
    fireEvent.click(tags);
    expect(tags.getAttribute('aria-checked')).toBe('false');
    expect(tags.getAttribute('title')).toBe('Click to show');
    expect(JSON.parse(localStorage.getItem('asltmm.displaySettings')!)).toMatchObject({ showAuthor: false, showTags: false, showSize: true });
    fireEvent.click(screen.getByTestId('switch-showAuthor'));
    expect(JSON.parse(localStorage.getItem('asltmm.displaySettings')!).showAuthor).toBe(true);
  });

  it('labels each switch with its name and description', async () => {
    installFakeShell({ replies: { config_get_language: null } });
    render(<Harness />);
    await flush();
    expect(screen.getByText('Show Nexus thumbnail')).toBeTruthy();
    expect(screen.getByText('Show a green badge when a newer Nexus version is available')).toBeTruthy();
  });
});

describe('notes card', () => {
  let fake: FakeShell;
  beforeEach(() => {
    fake = installFakeShell({ replies: { config_get_language: null } });
  });

  it.each<[string, NoteMap]>([
    ['no notes', {}],
    ['only empty notes', { a: '', b: '' }],
  ])('with %s counts 0 and offers no clear button', async (_n, notes) => {
    render(<Harness initialNotes={notes} />);
    await flush();
    expect(screen.getByTestId('notes-summary').textContent).toBe('0 mod(s) have notes');
    expect(screen.queryByTestId('clear-notes')).toBeNull();
  });

  it('shows the count in bold and clears only when confirmed', async () => {
    const notes = { a: 'fav', constructor: 'x', b: '' };
    render(<Harness initialNotes={notes} />);
    await flush();
    const summary = screen.getByTestId('notes-summary');
    expect(summary.querySelector('b')?.textContent).toBe('2');
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    const callsBefore = fake.names().length;
    fireEvent.click(screen.getByTestId('clear-notes'));
    expect(confirm).toHaveBeenCalledWith('Clear all mod notes?');
    expect(screen.getByTestId('notes-summary').textContent).toBe('2 mod(s) have notes');
    fireEvent.click(screen.getByTestId('clear-notes'));
    expect(screen.getByTestId('notes-summary').textContent).toBe('0 mod(s) have notes');
    expect(localStorage.getItem('asltmm.notes')).toBe('{}');
    expect(screen.queryByTestId('clear-notes')).toBeNull();
    // the notes live in the page only
    expect(fake.names().slice(callsBefore)).toEqual([]);
  });
});
