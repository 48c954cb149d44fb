import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '../src/App';
import { AdoptUnmanagedDialog } from '../src/features/mods/AdoptUnmanagedDialog';
import { changeLanguage } from '../src/i18n';
import { installBridge } from '../src/lib/bridge';
import type { ModResult, UnmanagedEntry } from '../src/lib/records';
import { installFakeShell, type FakeReplies, type Loose } from './fakeShell';

const flush = () =>
  act(async () => {
    for (let i = 0; i < 3; i++) await new Promise((r) => setTimeout(r, 0));
  });

const entry = (name: string, action: string, extra: Partial<UnmanagedEntry> = {}): UnmanagedEntry => ({
  name,
  path: `/g/mods/${name}`,
  enabled: true,
  is_folder: true,
  reason: `reason of ${name}`,
  action,
  ...extra,
});

const rows = () => screen.queryAllByTestId('adopt-row');
const rowOf = (name: string) => rows().find((r) => r.getAttribute('data-path') === `/g/mods/${name}`)!;

beforeEach(async () => {
  localStorage.clear();
  await changeLanguage('en-US');
});

function renderDialog(replies: FakeReplies, open = true) {
  const fake = installFakeShell({ replies });
  installBridge();
  const onClose = vi.fn();
  const onChanged = vi.fn();
  const view = render(<AdoptUnmanagedDialog open={open} onClose={onClose} onChanged={onChanged} />);
  const reopen = async (next: boolean) => {
    view.rerender(<AdoptUnmanagedDialog open={next} onClose={onClose} onChanged={onChanged} />);
    await flush();
  };
  return { fake, onClose, onChanged, reopen };
}

describe('the adoption dialog', () => {
  it.each([
    ['en-US', 'Orphaned Nexus sidecar (its mod no longer exists)', 'Detected: Will delete: a.nexus.meta'],
    ['zh-CN', '孤立的 Nexus sidecar（对应的 mod 已不存在）', '检测到: 会删除: a.nexus.meta'],
  ] as const)('shows the back end\'s reason and hint in the page\'s language (%s)', async (lang, reason, hint) => {
    await changeLanguage(lang);
    const orphan = entry('a.nexus.meta', 'delete_orphan', {
      is_folder: false,
      reason: '孤立的 Nexus sidecar（对应的 mod 已不存在）',
      hint: '会删除: a.nexus.meta',
    });
    renderDialog({ mods_scan_unmanaged: [orphan] });
    await flush();
    expect(within(rowOf('a.nexus.meta')).getByText(reason)).toBeTruthy();
    expect(within(rowOf('a.nexus.meta')).getByText(hint)).toBeTruthy();
  });

  it('adopts all listed entries one after another; a failure stays with its text and the rest go on', async () => {
    const list = [entry('A', 'flatten', { hint: 'Mod A' }), entry('B', 'patch_manifest'), entry('C', 'delete_orphan', { is_folder: false })];
    const order: string[] = [];
    const { fake, onChanged } = renderDialog({
      mods_scan_unmanaged: list,
      mods_adopt_unmanaged: async ({ entry: e }) => {
        order.push(e.name);
        return e.name === 'B' ? { success: false, error: '路径不存在: /g/mods/B', mods: null } : { success: true, mods: [] };
      },
    });
    await flush();
    expect(rows()).toHaveLength(3);
    expect(within(rowOf('A')).getByText('Detected: Mod A')).toBeTruthy();
    expect(within(rowOf('A')).getByTestId('adopt-action').textContent).toBe('Flatten nesting');

    fireEvent.click(screen.getByTestId('adopt-all'));
    await flush();
    expect(order).toEqual(['A', 'B', 'C']);
    expect(onChanged).toHaveBeenCalledTimes(2);
    expect(rows().map((r) => r.getAttribute('data-path'))).toEqual(['/g/mods/B']);
    expect(within(rowOf('B')).getByTestId('adopt-error').textContent).toBe('Path not found: /g/mods/B');
    // The whole entry went back to the back end as it was listed.
    expect(fake.calls.find((c) => c.name === 'mods_adopt_unmanaged')?.args.entry).toEqual(list[0]);
  });

  it('shows a failure without text as Failed and a rejection as its text; a repair runs only once at a time', async () => {
    let release: (v: Loose<ModResult>) => void = () => {};
    renderDialog({
      mods_scan_unmanaged: [entry('A', 'generate_stub'), entry('B', 'generate_stub')],
      mods_adopt_unmanaged: ({ entry: e }) =>
        e.name === 'A' ? new Promise<Loose<ModResult>>((r) => (release = r)) : Promise.reject('Game path not set'),
    });
    await flush();
    fireEvent.click(within(rowOf('A')).getByTestId('adopt-one'));
    await flush();
    const busy = within(rowOf('A')).getByTestId('adopt-one') as HTMLButtonElement;
    expect(busy.textContent).toBe('Processing');
    expect(busy.disabled).toBe(true);
    fireEvent.click(within(rowOf('B')).getByTestId('adopt-one'));
    await flush();
    expect(within(rowOf('B')).getByTestId('adopt-error').textContent).toBe('Game path not set');
    release({ success: false, error: null });
    await flush();
    expect(within(rowOf('A')).getByTestId('adopt-error').textContent).toBe('Failed');
  });

  it('shows an action it does not know as its own text and an orphan with a red Delete button', async () => {
    renderDialog({
      mods_scan_unmanaged: [entry('X', 'rename', { enabled: false }), entry('S.nexus.meta', 'delete_orphan', { is_folder: false })],
    });
    await flush();
    expect(within(rowOf('X')).getByTestId('adopt-action').textContent).toBe('rename');
    expect(within(rowOf('X')).getByText('Disabled')).toBeTruthy();
    const del = within(rowOf('S.nexus.meta')).getByTestId('adopt-one');
    expect(del.textContent).toBe('Delete');
    expect(del.className).toContain('bg-red-600');
  });

  it('keeps the statuses over a rescan and clears them when opened again', async () => {
    let scans = 0;
    const { reopen } = renderDialog({
      mods_scan_unmanaged: () => {
        scans += 1;
        return [entry('A', 'patch_manifest')];
      },
      mods_adopt_unmanaged: { success: false, error: 'JSON broke' },
    });
    await flush();
    fireEvent.click(within(rowOf('A')).getByTestId('adopt-one'));
    await flush();
    fireEvent.click(screen.getByTestId('adopt-rescan'));
    await flush();
    expect(scans).toBe(2);
    expect(within(rowOf('A')).getByTestId('adopt-error').textContent).toBe('JSON broke');

    await reopen(false);
    expect(screen.queryByTestId('adopt-dialog')).toBeNull();
    await reopen(true);
    expect(scans).toBe(3);
    expect(within(rowOf('A')).queryByTestId('adopt-error')).toBeNull();
  });

  it('shows the empty state after a failed scan, with Adopt all off', async () => {
    renderDialog({ mods_scan_unmanaged: () => Promise.reject('boom') });
    await flush();
    expect(screen.getByText('No unrecognized mods found 🎉')).toBeTruthy();
    expect((screen.getByTestId('adopt-all') as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('the Mods page and the dialog', () => {
  it('opens from the header button with the count and rescans the mods after a repair', async () => {
    const fake = installFakeShell({
      replies: {
        app_init: { gamePath: '/g', modsDir: '/g/mods' },
        mods_scan: [],
        mods_scan_unmanaged: [entry('A', 'generate_stub'), entry('B', 'generate_stub')],
        mods_adopt_unmanaged: { success: true, mods: [] },
        profiles_load: {},
        translations_load: {},
        config_get_nexus: { hasKey: false },
      },
    });
    installBridge();
    render(<App />);
    await flush();
    const button = screen.getByTestId('btn-adopt');
    expect(button.textContent).toContain('2');
    fireEvent.click(button);
    await flush();
    expect(rows()).toHaveLength(2);
    const scansBefore = fake.names().filter((n) => n === 'mods_scan').length;
    fireEvent.click(within(rowOf('A')).getByTestId('adopt-one'));
    await flush();
    expect(fake.names().filter((n) => n === 'mods_scan').length).toBe(scansBefore + 1);
    fireEvent.click(screen.getByTestId('adopt-close'));
    await flush();
    expect(screen.queryByTestId('adopt-dialog')).toBeNull();
  });
});
