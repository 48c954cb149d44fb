import { describe, expect, it } from 'vitest';
import { formatSize } from '../src/lib/format';
import { readProfileSet } from '../src/lib/pageData';
import { displayName, authorOptions, missingDependencies, modCategory, noteKey } from '../src/features/mods/entries';
import {
  AUTHOR_ALL,
  AUTHOR_UNKNOWN,
  filterAndSortMods,
  groupModInstances,
  nextGroupMember,
  panelEntry,
  type ModFilter,
} from '../src/features/mods/listing';
import { profileChanges, takeSnapshot } from '../src/features/mods/profiles';
import { ownMap } from '../src/lib/values';
import type { ModInfo } from '../src/lib/records';
import { fixture, type Loose } from './fakeShell';

function mod(p: Loose<ModInfo> & { id?: string }): ModInfo {
  const folder = p.folderName ?? p.id ?? 'f';
  return fixture<ModInfo>({ enabled: true, isFolder: true, folderName: folder, instanceKey: `/mods/${folder}`, ...p });
}

const filter = (f: Partial<ModFilter>): ModFilter => ({ search: '', status: 'all', author: AUTHOR_ALL, sort: 'name', language: 'en-US', ...f });
const ids = (list: ModInfo[]) => list.map((m) => m.instanceKey);

describe('note keys and display names', () => {
  it.each([
    ['id first', mod({ id: 'a', folderName: 'F', instanceKey: 'K' }), 'a'],
    ['folder name without id', mod({ id: '', folderName: 'F', instanceKey: 'K' }), 'F'],
    ['instance key last', { enabled: true, isFolder: true, folderName: '', instanceKey: 'K' } as ModInfo, 'K'],
  ])('noteKey: %s', (_n, m, key) => expect(noteKey(m)).toBe(key));

  const notes = ownMap<string>([['foo', '  fav '], ['constructor', 'c-note'], ['blank', '   ']]);
  it.each([
    ['note before the name, no space', mod({ id: 'foo', name: 'Foo' }), undefined, '(fav)Foo'],
    ['translated name given', mod({ id: 'foo', name: 'Foo' }), '福', '(fav)福'],
    ['id when no name', mod({ id: 'bar' }), undefined, 'bar'],
    ['blank note counts as none', mod({ id: 'blank', name: 'B' }), undefined, 'B'],
    ['an id that is an Object member', mod({ id: 'constructor', name: 'C' }), undefined, '(c-note)C'],
    ['toString is no note', mod({ id: 'toString', name: 'T' }), undefined, 'T'],
  ])('displayName: %s', (_n, m, name, out) => expect(displayName(m, notes, name)).toBe(out));
});

describe('categories and dependencies', () => {
  const all = [
    mod({ id: 'core' }),
    mod({ id: 'ui', dependencies: ['core', 'lib'], enabled: false }),
    mod({ id: 'lib', enabled: false }),
    mod({ id: 'lib', folderName: 'lib-ws', isWorkshop: true, enabled: true }),
    mod({ id: 'game', affects_gameplay: true, dependencies: ['core', 'gone', 'off'] }),
    mod({ id: 'off', enabled: false }),
    mod({ id: 'dll', has_dll: true }),
    mod({ id: 'self', dependencies: ['self'] }),
    mod({ id: 'constructor', dependencies: ['toString'] }),
  ];
  it.each([
    ['core', 'framework'], // needed by a disabled mod too
    ['lib', 'framework'],
    ['game', 'gameplay'],
    ['dll', 'gameplay'],
    ['off', 'framework'],
    ['self', 'asset'], // its own dependency does not count
    ['ui', 'asset'],
    ['constructor', 'asset'],
  ])('modCategory(%s) = %s', (id, cat) => expect(modCategory(all.find((m) => m.id === id)!, all)).toBe(cat));

  it.each([
    ['ui', []], // lib is enabled through its Workshop copy
    ['game', ['gone', 'off']], // not installed, installed but disabled
    ['core', []],
    ['constructor', ['toString']],
  ])('missingDependencies(%s)', (id, missing) => expect(missingDependencies(all.find((m) => m.id === id)!, all)).toEqual(missing));
});

describe('filterAndSortMods', () => {
  const list = [
    mod({ id: 'b', name: 'beta', author: ' Zed ', size: 10 }),
    mod({ id: 'a', name: 'Alpha', author: '', size: 30, enabled: false }),
    mod({ id: 'c', name: 'Ärger', size: 10 }),
    mod({ id: 'd', name: 'Delta', author: 'Zed', size: 30, nexus: { updateAvailable: true } }),
    mod({ id: 'e', name: 'echo', author: '   ', dependencies: ['zz'], size: 10 }),
    mod({ id: 'f', name: 'Foxtrot', author: 'Amy', has_dll: true }),
    mod({ id: 'g', name: 'golf', dependencies: ['b'], nexus: { updateAvailable: false, ignoredUpdate: true } }),
  ];
  const notes = ownMap<string>([['f', 'MyFavourite']]);
  it.each<[string, Partial<ModFilter>, string[]]>([
    ['name, locale order with case and accents', {}, ['a', 'c', 'b', 'd', 'e', 'f', 'g']],
    ['enabled only', { status: 'enabled' }, ['c', 'b', 'd', 'e', 'f', 'g']],
    ['disabled only', { status: 'disabled' }, ['a']],
    ['updates: an ignored version does not count', { status: 'updates' }, ['d']],
    ['unknown author: missing, empty and blank', { author: AUTHOR_UNKNOWN }, ['a', 'c', 'e', 'g']],
    ['author trimmed before comparing', { author: 'Zed' }, ['b', 'd']],
    ['search ignores case', { search: 'ALP' }, ['a']],
    ['search looks in notes', { search: 'FAVOUR' }, ['f']],
    ['search looks in ids and authors', { search: 'zed' }, ['b', 'd']],
    ['search text is not trimmed', { search: ' alpha' }, []],
    ['size: larger first, equal sizes keep the back end order', { sort: 'size' }, ['a', 'd', 'b', 'c', 'e', 'f', 'g']],
    ['dependency issues first', { sort: 'depIssues' }, ['e', 'a', 'c', 'b', 'd', 'f', 'g']],
    ['gameplay first', { sort: 'gameplay' }, ['f', 'a', 'c', 'b', 'd', 'e', 'g']],
    ['category: framework, gameplay, asset', { sort: 'category' }, ['b', 'f', 'a', 'c', 'd', 'e', 'g']],
  ])('%s', (_n, f, out) => {
    expect(filterAndSortMods(list, notes, filter(f)).map((m) => m.id)).toEqual(out);
  });

  it('sorts by the current language', () => {
    const names = [mod({ id: '1', name: '张' }), mod({ id: '2', name: '阿' }), mod({ id: '3', name: 'b' })];
    const order = (language: string) => filterAndSortMods(names, ownMap(), filter({ language })).map((m) => m.name);
    expect(order('zh-CN')).toEqual(['阿', '张', 'b']); // pinyin order: a before zhang, Han before Latin
    expect(order('en-US')).toEqual(['b', '张', '阿']); // code point order of the Han characters
  });

  it('keeps entries with equal names in the back end order', () => {
    const twins = [mod({ id: 'x', folderName: '1', name: 'Same' }), mod({ id: 'y', folderName: '0', name: 'Same' }), mod({ id: 'z', folderName: '3', name: 'Same' })];
    expect(ids(filterAndSortMods(twins, ownMap(), filter({})))).toEqual(['/mods/1', '/mods/0', '/mods/3']);
  });

  it('lists authors trimmed, distinct and in language order', () => {
    expect(authorOptions(list, 'en-US')).toEqual(['Amy', 'Zed']);
  });
});

describe('groupModInstances', () => {
  const local = mod({ id: 'm', folderName: 'local', enabled: false });
  const ws = mod({ id: 'm', folderName: '123', isWorkshop: true, enabled: false });
  const on = mod({ id: 'm', folderName: 'second', enabled: true });
  it.each<[string, ModInfo[], string]>([
    ['first enabled member', [local, ws, on], '/mods/second'],
    ['else first Workshop member', [local, ws], '/mods/123'],
    ['else first member', [local, mod({ id: 'm', folderName: 'other', enabled: false })], '/mods/local'],
  ])('a group shows its %s', (_n, members, shown) => {
    const [g] = groupModInstances(members);
    expect(g.instanceKey).toBe(shown);
    expect(g._isGroup).toBe(true);
    expect(g._groupList).toEqual(members);
  });

  it('groups by id, else folder name, in order of first members; a single copy is unchanged', () => {
    const a = mod({ id: 'a' });
    const noId1 = mod({ id: '', folderName: 'same' });
    const noId2 = mod({ id: '', folderName: 'same', instanceKey: '/other/same' });
    const proto = mod({ id: '__proto__' });
    const out = groupModInstances([noId1, a, proto, noId2]);
    expect(out).toHaveLength(3);
    expect(out[0]._groupList).toEqual([noId1, noId2]);
    expect(out[1]).toBe(a);
    expect(out[2]).toBe(proto);
  });

  it('the next copy wraps around and the panel shows the group of a selected copy', () => {
    const [g] = groupModInstances([local, ws, on]);
    expect(nextGroupMember(g)).toBe(local);
    expect(nextGroupMember({ ...g, instanceKey: ws.instanceKey })).toBe(on);
    expect(panelEntry(ws, [g])).toBe(g);
    const lone = mod({ id: 'lone' });
    expect(panelEntry(lone, [g])).toBe(lone);
  });
});

describe('profiles', () => {
  const list = [
    mod({ id: 'a', enabled: true }),
    mod({ id: 'b', enabled: false }),
    mod({ id: 'b', folderName: 'b2', enabled: true }),
    mod({ id: 'c', enabled: true }),
    mod({ id: 'c', folderName: 'c2', isWorkshop: true, enabled: false }),
    mod({ id: 'd', enabled: false }),
    mod({ id: 'd', folderName: 'd2', enabled: false }),
    mod({ id: 'constructor', enabled: false }),
  ];
  it('snapshot: a mod is enabled when any of its copies is; Object member names are plain ids', () => {
    const snap = takeSnapshot(list);
    expect({ ...snap }).toEqual({ a: true, b: true, c: true, d: false, constructor: false });
  });

  it.each<[string, Array<[string, boolean]>, string[]]>([
    ['the state just saved changes nothing', Object.entries(takeSnapshot(list)), []],
    ['an empty snapshot changes nothing', [], []],
    ['ids the list does not have are ignored', [['gone', true]], []],
    ['a single copy is toggled', [['a', false], ['constructor', true]], ['/mods/a', '/mods/constructor']],
    ['a mod already on through another copy is left alone', [['b', true], ['c', true]], []],
    ['off switches off the enabled copy only', [['b', false], ['c', false]], ['/mods/b2', '/mods/c']],
    ['on switches on one copy, the first', [['d', true]], ['/mods/d']],
  ])('changes: %s', (_n, entries, toggled) => {
    expect(ids(profileChanges(list, ownMap<boolean>(entries)))).toEqual(toggled);
  });

  it.each<[string, unknown, Record<string, { snapshot: Record<string, boolean>; savedAt: string }>]>([
    ['an array is no profile set', [1, 2], {}],
    ['a number', 5, {}],
    ['non-boolean snapshot values are dropped', { p: { snapshot: { a: true, b: 'yes' }, savedAt: 'T' } }, { p: { snapshot: { a: true }, savedAt: 'T' } }],
    ['a profile named constructor', { constructor: { snapshot: {}, savedAt: '' } }, { constructor: { snapshot: {}, savedAt: '' } }],
  ])('readProfileSet: %s', (_n, value, out) => {
    expect(JSON.parse(JSON.stringify(readProfileSet(value)))).toEqual(out);
  });
});

it.each([
  [0, '0 B'],
  [1023, '1023 B'],
  [1536, '1.5 KB'],
  [1024, '1.0 KB'],
  [1048575, '1024.0 KB'],
  [1048576, '1.0 MB'],
  [undefined, '0 B'],
])('formatSize(%s) = %s', (n, s) => expect(formatSize(n)).toBe(s));
