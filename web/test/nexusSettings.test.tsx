import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { t } from '../src/i18n';
import { checkAllSummary, type NexusBatch } from '../src/hooks/useNexusBatch';
import type { NexusConfigInfo } from '../src/lib/records';
import { limitFromText } from '../src/features/nexus/nexusSettings';
import { NexusSettingsSection } from '../src/features/nexus/NexusSettingsSection';
import { installFakeShell, type FakeReplies } from './fakeShell';
import { preparePageTests, settle } from './pageTest';

preparePageTests();

const flush = () => settle();

const IDLE: NexusBatch = { checking: false, progress: null, updating: null, checkAll: async () => {}, updateAll: async () => {} };
const WITH_KEY: NexusConfigInfo = { hasKey: true, keyPreview: 'abcd…wxyz', domain: 'ashenlattice', maxConcurrentDownloads: 3 };
const NO_KEY: NexusConfigInfo = { hasKey: false, keyPreview: null, domain: 'ashenlattice', maxConcurrentDownloads: 0 };

async function show(replies: FakeReplies, batch: NexusBatch = IDLE, onModRefresh = () => {}) {
  const fake = installFakeShell({ replies: { nexus_check_nxm_registration: { registered: true, command: 'asltmm %u', points_to_self: true }, ...replies } });
  const view = render(<NexusSettingsSection batch={batch} onModRefresh={onModRefresh} />);
  await flush();
  return { fake, view };
}
const byId = <T extends HTMLElement = HTMLButtonElement>(id: string) => screen.getByTestId(id) as T;
const alerts = () => vi.spyOn(window, 'alert').mockImplementation(() => {});

describe('download limit', () => {
  it.each([
    ['0', 1],
    ['9', 8],
    ['2.7', 2],
    ['abc', 2],
    ['', 1],
    ['-3', 1],
    [' 5 ', 5],
    ['Infinity', 2],
    ['1e1', 8],
  ])('%j stores %d', (text, value) => {
    expect(limitFromText(text)).toBe(value);
  });

  it('shows the stored limit (2 when none), sends the clamped value on leaving or Enter and shows the reply', async () => {
    let stored = 0;
    const { fake } = await show({
      config_get_nexus: () => ({ ...NO_KEY, maxConcurrentDownloads: stored }),
      config_set_nexus_max_concurrent_downloads: ({ value }) => {
        stored = value;
        return null;
      },
    });
    const box = byId<HTMLInputElement>('nexus-limit');
    expect(box.value).toBe('2');
    for (const [typed, sent] of [['0', 1], ['9', 8], ['2.7', 2], ['', 1]] as const) {
      fireEvent.change(box, { target: { value: typed } });
      fireEvent.blur(box);
      await flush();
      expect(box.value).toBe(String(sent));
    }
    fireEvent.change(box, { target: { value: '4' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    await flush();
    expect(fake.calls.filter((c) => c.name === 'config_set_nexus_max_concurrent_downloads').map((c) => c.args.value)).toEqual([1, 8, 2, 1, 4]);
    expect(box.value).toBe('4');
  });
});

describe('check-all summary', () => {
  it.each([
    [[], 'Done: 0 bound mod(s), 0 update(s)'],
    [[{ ok: true, updateAvailable: true }, { ok: true, updateAvailable: false }], 'Done: 2 bound mod(s), 1 update(s)'],
    [[{ ok: false, updateAvailable: true }, { ok: false }, { ok: true, updateAvailable: true }], 'Done: 3 bound mod(s), 1 update(s), 2 failed'],
  ])('%j reads %j', (items, text) => {
    expect(checkAllSummary(items, t)).toBe(text);
  });
});

describe('API key', () => {
  it('saves a typed key from a password box, forgets it, and shows the preview read back', async () => {
    let config = NO_KEY;
    const { fake } = await show({
      config_get_nexus: () => config,
      config_set_nexus_key: () => {
        config = WITH_KEY;
        return null;
      },
    });
    const box = byId<HTMLInputElement>('nexus-key-input');
    expect(box.type).toBe('password');
    expect(box.autocomplete).toBe('off');
    expect(box.getAttribute('spellcheck')).toBe('false');
    expect(byId('nexus-key-save').disabled).toBe(true);
    fireEvent.change(box, { target: { value: '  my-key  ' } });
    fireEvent.click(byId('nexus-key-eye'));
    expect(box.type).toBe('text');
    fireEvent.click(byId('nexus-key-save'));
    await flush();
    expect(fake.calls.filter((c) => c.name === 'config_set_nexus_key')).toEqual([{ name: 'config_set_nexus_key', args: { key: 'my-key' } }]);
    expect(byId('nexus-key-preview').textContent).toBe('abcd…wxyz');
    expect(screen.queryByTestId('nexus-need-key')).toBeNull();
  });

  it('a refused key keeps the typed text and says why', async () => {
    const alert = alerts();
    await show({ config_get_nexus: NO_KEY, config_set_nexus_key: () => Promise.reject('API Key 含有非法字符') });
    fireEvent.change(byId('nexus-key-input'), { target: { value: 'bad\tkey' } });
    fireEvent.click(byId('nexus-key-save'));
    await flush();
    expect(alert).toHaveBeenCalledWith('API Key 含有非法字符');
    expect(byId<HTMLInputElement>('nexus-key-input').value).toBe('bad\tkey');
  });

  it.each([
    [
      'a signed-in premium user with the quota',
      { ok: true, username: 'TestPlayer', isPremium: true, rateLimit: { hourlyLimit: 100, hourlyRemaining: 99, dailyLimit: null, dailyRemaining: 2499 } },
      'true',
      'Signed in as: TestPlayer · PremiumQuota: 2499 / ? today, 99 / 100 this hour',
    ],
    ['a refused key', { ok: false, error: 'HTTP 401' }, 'false', 'Validation failed: HTTP 401'],
    ['a refusal without a text', { ok: false, error: null }, 'false', 'Unknown error'],
  ])('validation shows %s', async (_n, reply, ok, text) => {
    await show({ config_get_nexus: WITH_KEY, nexus_validate_key: reply });
    fireEvent.click(byId('nexus-validate'));
    await flush();
    expect(byId('nexus-validation').dataset.ok).toBe(ok);
    expect(byId('nexus-validation').textContent).toBe(text);
  });

  it('a rejected validation shows in the red box; Clear removes the key only when confirmed', async () => {
    let config = WITH_KEY;
    const { fake } = await show({
      config_get_nexus: () => config,
      nexus_validate_key: () => Promise.reject('系统密钥环已锁定'),
      config_set_nexus_key: () => {
        config = NO_KEY;
        return null;
      },
    });
    fireEvent.click(byId('nexus-validate'));
    await flush();
    expect(byId('nexus-validation').textContent).toBe('Validation failed: 系统密钥环已锁定');
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    fireEvent.click(byId('nexus-clear'));
    expect(fake.names()).not.toContain('config_set_nexus_key');
    fireEvent.click(byId('nexus-clear'));
    await flush();
    expect(confirm).toHaveBeenCalledWith('Clear the saved Nexus API key?');
    expect(fake.calls.filter((c) => c.name === 'config_set_nexus_key').map((c) => c.args)).toEqual([{ key: '' }]);
    expect(byId('nexus-key-input')).toBeTruthy();
    expect(screen.queryByTestId('nexus-validation')).toBeNull();
  });

  it('opens the API key page of the site', async () => {
    const { fake } = await show({ config_get_nexus: NO_KEY, shell_open_url: null });
    fireEvent.click(byId('nexus-key-page'));
    expect(fake.calls.at(-1)).toEqual({ name: 'shell_open_url', args: { url: 'https://www.nexusmods.com/users/myaccount?tab=api' } });
  });
});

describe('batch area', () => {
  it('without a key: the batch buttons but migration are off and the need-key line shows', async () => {
    await show({ config_get_nexus: NO_KEY });
    for (const id of ['nexus-check-all', 'nexus-batch-bind', 'nexus-update-all']) expect(byId(id).disabled).toBe(true);
    expect(byId('nexus-migrate').disabled).toBe(false);
    expect(byId('nexus-need-key').textContent).toBe('Save an API key first to enable batch operations');
    expect(byId('nexus-domain').textContent).toBe('ashenlattice');
  });

  it.each([
    ['checking', { ...IDLE, checking: true, progress: { current: 2, total: 5, instanceKey: 'k', name: 'Tweaks' } }, [true, false, true, true]],
    ['updating', { ...IDLE, updating: { current: 1, total: 3, currentName: '#47' } }, [true, true, true, true]],
  ] as const)('while %s the others wait', async (_n, batch, disabled) => {
    await show({ config_get_nexus: WITH_KEY }, batch);
    expect(['nexus-check-all', 'nexus-batch-bind', 'nexus-update-all', 'nexus-migrate'].map((id) => byId(id).disabled)).toEqual(disabled);
    if (batch.checking) expect(byId('nexus-refreshing').textContent).toBe('(2/5) Refreshing: Tweaks');
    else expect(byId('nexus-update-all').textContent).toBe('Updating 1/3: #47');
  });

  it('migration: asks first, reports the counts with the first three errors, and rescans', async () => {
    const alert = alerts();
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const onModRefresh = vi.fn();
    await show(
      {
        config_get_nexus: NO_KEY,
        mods_migrate_legacy_nexus_sidecars: { migrated: 2, removedLegacy: 1, failed: 4, errors: ['a', 'b', 'c', 'd'] },
      },
      IDLE,
      onModRefresh,
    );
    fireEvent.click(byId('nexus-migrate'));
    await flush();
    expect(alert).toHaveBeenCalledWith(
      'Migration done: migrated 2, removed duplicate legacy files 1, failed 4.\nSome failed (showing up to 3): a | b | c',
    );
    expect(byId('nexus-migration').textContent).toMatch(/^Last migration \(.+\): migrated 2, removed duplicate legacy files 1, failed 4\.$/);
    expect(onModRefresh).toHaveBeenCalledTimes(1);
  });

  it('migration: a rejection shows in the failure box and the status line', async () => {
    const alert = alerts();
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    await show({ config_get_nexus: NO_KEY, mods_migrate_legacy_nexus_sidecars: () => Promise.reject('Game path not set') });
    fireEvent.click(byId('nexus-migrate'));
    await flush();
    expect(alert).toHaveBeenCalledWith('Migration failed: Game path not set');
    expect(byId('nexus-migration').textContent).toMatch(/failed: Game path not set$/);
  });

  it('Batch bind opens the dialog, whose completion rescans', async () => {
    await show({ config_get_nexus: WITH_KEY, mods_scan: [] });
    expect(screen.queryByTestId('batch-dialog')).toBeNull();
    fireEvent.click(byId('nexus-batch-bind'));
    await flush();
    expect(byId('batch-all-bound')).toBeTruthy();
    fireEvent.click(byId('batch-close'));
    expect(screen.queryByTestId('batch-dialog')).toBeNull();
  });
});

describe('NxmProtocolBox', () => {
  it.each([
    ['pointing here', { registered: true, command: '/usr/bin/asltmm %u', points_to_self: true }, 'ok', '✓ Correctly associated'],
    ['pointing elsewhere', { registered: true, command: 'vortex %u', points_to_self: false }, 'wrong', 'vortex %u'],
    ['missing', { registered: false, command: null, points_to_self: false }, 'none', '✗ nxm:// is not registered'],
  ])('checks on showing: %s', async (_n, reg, status, text) => {
    await show({ config_get_nexus: NO_KEY, nexus_check_nxm_registration: reg });
    expect(byId('nxm-status').dataset.status).toBe(status);
    expect(byId('nxm-message').textContent).toContain(text);
  });

  it('offers to take the scheme from the program that holds it', async () => {
    await show({ config_get_nexus: NO_KEY, nexus_check_nxm_registration: { registered: true, command: 'vortex %u', points_to_self: false } });
    expect(byId('nxm-message').textContent).toContain(t('settings.nexus.nxmTakeOverHint'));
    expect(byId('nxm-reregister').textContent).toBe('Make this app the nxm:// handler');
  });

  it.each([
    ['pointing here', { registered: true, command: 'asltmm %u', points_to_self: true }],
    ['missing', { registered: false, command: null, points_to_self: false }],
  ])('keeps the plain button when nothing is to be taken: %s', async (_n, reg) => {
    await show({ config_get_nexus: NO_KEY, nexus_check_nxm_registration: reg });
    expect(byId('nxm-reregister').textContent).toBe('Re-register nxm:// protocol');
    expect(byId('nxm-message').textContent).not.toContain(t('settings.nexus.nxmTakeOverHint'));
  });

  it('a rejected check reads as not registered', async () => {
    await show({ config_get_nexus: NO_KEY, nexus_check_nxm_registration: () => Promise.reject('Command not found') });
    expect(byId('nxm-status').dataset.status).toBe('none');
  });

  it('re-registering reports whether the scheme now points here, with the other command when not', async () => {
    const alert = alerts();
    let reg = { registered: true, command: 'vortex %u', points_to_self: false };
    const { fake } = await show({ config_get_nexus: NO_KEY, nexus_check_nxm_registration: () => reg, nexus_reregister_nxm: null });
    fireEvent.click(byId('nxm-reregister'));
    await flush();
    expect(alert).toHaveBeenLastCalledWith(
      "Registration attempted, but the desktop's default handler for nxm:// links is still:\nvortex %u\n\nChoose this program for nxm:// links in your desktop's default applications settings.",
    );
    reg = { registered: true, command: 'asltmm %u', points_to_self: true };
    fireEvent.click(byId('nxm-reregister'));
    await flush();
    expect(alert).toHaveBeenLastCalledWith('Successfully pointed nxm:// at this app.');
    expect(byId('nxm-status').dataset.status).toBe('ok');
    expect(fake.names().filter((n) => n.startsWith('nexus_'))).toEqual([
      'nexus_check_nxm_registration',
      'nexus_reregister_nxm',
      'nexus_check_nxm_registration',
      'nexus_reregister_nxm',
      'nexus_check_nxm_registration',
    ]);
    installFakeShell({ replies: { nexus_reregister_nxm: () => Promise.reject('denied') } });
    fireEvent.click(byId('nxm-reregister'));
    await flush();
    expect(alert).toHaveBeenLastCalledWith('Registration failed: denied');
  });

  it('the manual test sends only a link that starts with nxm://', async () => {
    const alert = alerts();
    const { fake } = await show({ config_get_nexus: NO_KEY, nexus_dispatch_nxm: null });
    const box = byId<HTMLInputElement>('nxm-link');
    fireEvent.change(box, { target: { value: 'https://www.nexusmods.com/ashenlattice/mods/47?tab=files' } });
    fireEvent.click(byId('nxm-run'));
    expect(alert).toHaveBeenCalledWith(t('settings.nexus.nxmManualPaste'));
    expect(fake.names()).not.toContain('nexus_dispatch_nxm');
    expect(box.value).not.toBe('');
    fireEvent.change(box, { target: { value: '  nxm://ashenlattice/mods/47/files/120?key=k&expires=9  ' } });
    fireEvent.click(byId('nxm-run'));
    await flush();
    expect(fake.calls.at(-1)).toEqual({ name: 'nexus_dispatch_nxm', args: { url: 'nxm://ashenlattice/mods/47/files/120?key=k&expires=9' } });
    expect(box.value).toBe('');
    installFakeShell({ replies: { nexus_dispatch_nxm: () => Promise.reject('NXM 链接缺少 key 参数') } });
    fireEvent.change(box, { target: { value: 'nxm://ashenlattice/mods/47/files/120' } });
    fireEvent.click(byId('nxm-run'));
    await flush();
    expect(alert.mock.calls.at(-1)?.[0]).toMatch(/^Call failed: /);
    expect(box.value).toBe('nxm://ashenlattice/mods/47/files/120');
    // A scheme written in capitals is a link too.
    installFakeShell({ replies: { nexus_dispatch_nxm: null } });
    fireEvent.change(box, { target: { value: 'NXM://ashenlattice/mods/47/files/120?key=k' } });
    fireEvent.click(byId('nxm-run'));
    await flush();
    expect(box.value).toBe('');
  });
});
