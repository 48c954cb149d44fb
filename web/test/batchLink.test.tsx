import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { BatchLinkDialog } from '../src/features/nexus/BatchLinkDialog';
import { BatchStatusChip } from '../src/features/nexus/BatchStatusChip';
import { installFakeShell } from './fakeShell';
import { preparePageTests, settle } from './pageTest';

preparePageTests({ fakeTimers: true });

const flush = () => settle();
const advance = (ms: number) => settle(ms);

const mod = (name: string, extra: object = {}) => ({ name, enabled: true, folderName: name, isFolder: true, instanceKey: `local:${name}`, ...extra });
const SCAN = [
  mod('Tweaks'),
  mod('Bound', { nexus: { domain: 'ashenlattice', modId: 9, updateAvailable: false } }),
  mod('Helper'),
  { ...mod('Unknown'), name: null },
];

const rows = () => screen.getAllByTestId('batch-row');
const chips = () => screen.getAllByTestId('batch-chip').map((c) => c.dataset.status);
const button = (id: string) => screen.getByTestId(id) as HTMLButtonElement;

async function openDialog() {
  const fake = installFakeShell({ replies: { mods_scan: SCAN }, deferred: ['nexus_auto_bind', 'nexus_bind_mod'] });
  const onCompleted = vi.fn();
  const onClose = vi.fn();
  const view = render(<BatchLinkDialog open onClose={onClose} onCompleted={onCompleted} />);
  await flush();
  return { fake, onCompleted, onClose, view };
}

/** Scans the three rows: Tweaks by digest, Helper with candidates, Unknown with nothing. */
async function scanAll(fake: ReturnType<typeof installFakeShell>) {
  fireEvent.click(button('batch-scan'));
  await flush();
  await act(async () =>
    fake.resolve('nexus_auto_bind', { ok: true, matchedModId: 47, binding: { modId: 47, cache: { fetchedAt: 't', name: 'Lattice Tweaks' } }, candidates: [] }),
  );
  await advance(200);
  await act(async () =>
    fake.resolve('nexus_auto_bind', {
      ok: false,
      candidates: [
        { modId: 51, name: 'Lattice Helper', author: 'Bo' },
        { modId: 52, name: 'Helper Redux' },
      ],
    }),
  );
  await advance(200);
  await act(async () => fake.resolve('nexus_auto_bind', { ok: false, candidates: [] }));
  await advance(200);
}

describe('BatchLinkDialog', () => {
  it('lists the unbound mods of a fresh scan, pending', async () => {
    const { fake } = await openDialog();
    expect(fake.names()).toEqual(['mods_scan']);
    expect(screen.getByTestId('batch-summary').textContent).toMatch(/^3 unlinked mod\(s\)/);
    expect(rows().map((r) => r.textContent?.replace(/Pending$/, ''))).toEqual(['Tweaks', 'Helper', 'Unknown']);
    expect(chips()).toEqual(['pending', 'pending', 'pending']);
    expect(button('batch-commit').disabled).toBe(true);
  });

  it('draws nothing while closed, and says all are linked when none is unbound', async () => {
    installFakeShell({ replies: { mods_scan: [SCAN[1]] } });
    const view = render(<BatchLinkDialog open={false} onClose={() => {}} onCompleted={() => {}} />);
    expect(screen.queryByTestId('batch-dialog')).toBeNull();
    view.rerender(<BatchLinkDialog open onClose={() => {}} onCompleted={() => {}} />);
    expect(screen.getByTestId('batch-summary').textContent).toBe('Loading unlinked mod list…');
    await flush();
    expect(screen.getByTestId('batch-all-bound').textContent).toBe('All mods are linked to Nexus 🎉');
    expect(button('batch-scan').disabled).toBe(true);
  });

  it('matches one mod at a time with 200 ms after each, then offers the matches and candidates', async () => {
    const { fake } = await openDialog();
    fireEvent.click(button('batch-scan'));
    await flush();
    expect(button('batch-scan').disabled).toBe(true);
    expect(chips()).toEqual(['scanning', 'pending', 'pending']);
    await act(async () => fake.resolve('nexus_auto_bind', { ok: true, matchedModId: 47, binding: { modId: 47, cache: { fetchedAt: 't', name: 'Lattice Tweaks' } } }));
    expect(chips()).toEqual(['matched', 'pending', 'pending']);
    // the next mod waits for the pause
    await advance(199);
    expect(fake.names().filter((n) => n === 'nexus_auto_bind')).toHaveLength(1);
    await advance(1);
    expect(fake.calls.filter((c) => c.name === 'nexus_auto_bind').map((c) => c.args.instanceKey)).toEqual(['local:Tweaks', 'local:Helper']);
    await act(async () => fake.reject('nexus_auto_bind', 'Nexus API HTTP 500'));
    await advance(200);
    await act(async () => fake.resolve('nexus_auto_bind', { ok: false, candidates: [{ modId: 52, name: 'Helper Redux' }] }));
    expect(button('batch-scan').disabled).toBe(true);
    await advance(200);
    expect(button('batch-scan').disabled).toBe(false);
    expect(chips()).toEqual(['matched', 'error', 'candidates']);
    expect(screen.getByTestId('batch-match').textContent).toBe('#47 · Lattice Tweaks');
    expect(screen.getByTestId('batch-error').textContent).toBe('Nexus API HTTP 500');
    expect(screen.getByRole('combobox')).toBeTruthy();
  });

  it('writes the chosen bindings, skipping the rows set to Skip, counts the calls that did not reject, and passes over bound rows', async () => {
    const { fake, onCompleted } = await openDialog();
    await scanAll(fake);
    expect(chips()).toEqual(['matched', 'candidates', 'none']);
    const select = screen.getByTestId('batch-select') as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(['— Skip —', '#51 · Lattice Helper (Bo)', '#52 · Helper Redux']);
    expect(select.value).toBe('51');
    fireEvent.change(select, { target: { value: '' } });
    fireEvent.click(button('batch-commit'));
    await flush();
    expect(fake.calls.filter((c) => c.name === 'nexus_bind_mod').map((c) => c.args)).toEqual([
      { instanceKey: 'local:Tweaks', modId: 47, domain: null },
    ]);
    await act(async () => fake.resolve('nexus_bind_mod', { ok: true }));
    await flush();
    expect(screen.getByTestId('batch-committed').textContent).toBe('1 binding(s) written');
    expect(onCompleted).toHaveBeenCalledTimes(1);
    expect(chips()).toEqual(['bound', 'candidates', 'none']);
    // every choice left is Skip
    expect(button('batch-commit').disabled).toBe(true);

    fireEvent.change(screen.getByTestId('batch-select'), { target: { value: '52' } });
    fireEvent.click(button('batch-commit'));
    await flush();
    await act(async () => fake.reject('nexus_bind_mod', 'Nexus API HTTP 404'));
    await flush();
    expect(screen.getByTestId('batch-committed').textContent).toBe('');
    expect(chips()).toEqual(['bound', 'candidates', 'none']);

    // a second scan goes through every row but the bound one
    const before = fake.calls.filter((c) => c.name === 'nexus_auto_bind').length;
    fireEvent.click(button('batch-scan'));
    await flush();
    expect(fake.calls.filter((c) => c.name === 'nexus_auto_bind').slice(before).map((c) => c.args.instanceKey)).toEqual(['local:Helper']);
  });

  it('reopening reads the mods again and forgets the last count; closing stops a scan', async () => {
    const { fake, view, onClose } = await openDialog();
    fireEvent.click(button('batch-scan'));
    await flush();
    fireEvent.click(screen.getByTestId('batch-close-icon'));
    expect(onClose).toHaveBeenCalledTimes(1);
    view.rerender(<BatchLinkDialog open={false} onClose={onClose} onCompleted={() => {}} />);
    await act(async () => fake.resolve('nexus_auto_bind', { ok: false, candidates: [] }));
    await advance(1000);
    expect(fake.names().filter((n) => n === 'nexus_auto_bind')).toHaveLength(1);
    view.rerender(<BatchLinkDialog open onClose={onClose} onCompleted={() => {}} />);
    await flush();
    expect(fake.names().filter((n) => n === 'mods_scan')).toHaveLength(2);
    expect(chips()).toEqual(['pending', 'pending', 'pending']);
  });
});

describe('BatchStatusChip', () => {
  it.each([
    ['matched', 'md5 hit'],
    ['bound', 'Bound'],
    ['none', 'No match'],
    ['weird', 'Pending'],
  ])('%s reads %j', (status, text) => {
    render(<BatchStatusChip status={status} />);
    expect(screen.getByTestId('batch-chip').textContent).toBe(text);
  });
});
