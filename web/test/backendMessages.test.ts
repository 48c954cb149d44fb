import { afterAll, describe, expect, it } from 'vitest';
import { join, relative } from 'node:path';
import { changeLanguage } from '../src/i18n';
import { BACKEND_MESSAGES, englishOfBackendText, localizeBackendText } from '../src/lib/backendMessages';
import { localizeError } from '../src/lib/errors';
import { cppFileLiterals, cppFiles, cppStringLiterals } from './cppStrings';

const SOURCE = join(__dirname, '..', '..', 'src');
const CJK = /[\u3000-\u303f\u3400-\u9fff\uf900-\ufaff\uff00-\uffef]/;

// Chinese texts of the back end that never reach the page, each with the reason.
const NOT_PAGE_TEXTS = new Map<string, string>([
  ['选择 Ashen Lattice 游戏目录', 'title of the native folder dialog'],
  ['选择头图', 'title of the native file dialog'],
  ['导出存档', 'title of the native save dialog'],
  ['导入存档到 {}', 'title of the native file dialog'],
  ['由管理器自动纳入', "written into an adopted mod's manifest: the mod's own description from then on"],
]);

const pieces = new Set(BACKEND_MESSAGES.flatMap(([zh]) => zh.split('{}')));

// A literal is covered when it is a fixed part of a known message, or is itself a whole message whose English form
// leaves no Chinese behind (a literal such as "下载中断: stopped" or a "{}" pattern of `fill`).
function covered(literal: string): boolean {
  if (pieces.has(literal)) return true;
  const english = englishOfBackendText(literal);
  return english !== null && !CJK.test(english);
}

describe('back-end messages', () => {
  afterAll(async () => {
    await changeLanguage('en-US');
    localStorage.clear();
  });

  it('reads literals as the compiler does', () => {
    const source = [
      'const char* a = "甲: " /* between */ "乙";  // "注释"',
      "char q = '\"'; int n = 1'000; const char* b = \"x\\n\\\"y\\\"\";",
      '/* "块注释" */ auto r = R"JS(a "b" \\n)JS"; auto u = u8"丙";',
    ].join('\n');
    expect(cppStringLiterals(source).map((l) => [l.line, l.text])).toEqual([
      [1, '甲: 乙'],
      [2, 'x\n"y"'],
      [3, 'a "b" \\n'],
      [3, '丙'],
    ]);
  });

  it('has an English form for every Chinese text in the back end', () => {
    const missing: string[] = [];
    let seen = 0;
    for (const file of cppFiles(SOURCE)) {
      for (const { text, line } of cppFileLiterals(file)) {
        if (!CJK.test(text) || NOT_PAGE_TEXTS.has(text)) continue;
        seen++;
        if (!covered(text)) missing.push(`${relative(SOURCE, file)}:${line}: ${JSON.stringify(text)}`);
      }
    }
    expect(seen, 'the source was read').toBeGreaterThan(0);
    expect(missing, 'add these to web/src/lib/backendMessages.ts').toEqual([]);
  });

  it('names only texts of the back end as not reaching the page', () => {
    const all = new Set(cppFiles(SOURCE).flatMap((f) => cppFileLiterals(f).map((l) => l.text)));
    expect([...NOT_PAGE_TEXTS.keys()].filter((t) => !all.has(t))).toEqual([]);
  });

  it('gives each message its English form with its values carried over', () => {
    const wrong: string[] = [];
    for (const [zh, en] of BACKEND_MESSAGES) {
      let n = 0;
      const filled = zh.replace(/\{\}/g, () => `v${++n}`);
      n = 0;
      const expected = en.replace(/\{\}/g, () => `v${++n}`);
      const got = englishOfBackendText(filled);
      if (got !== expected || CJK.test(got)) wrong.push(`${JSON.stringify(filled)} -> ${JSON.stringify(got)}`);
    }
    expect(wrong).toEqual([]);
  });

  it('keeps one English form for each message', () => {
    const forms = new Map<string, Set<string>>();
    for (const [zh, en] of BACKEND_MESSAGES) forms.set(zh, (forms.get(zh) ?? new Set()).add(en));
    expect([...forms].filter(([, en]) => en.size > 1).map(([zh]) => zh)).toEqual([]);
  });

  // text, its English form
  const CASES: Array<[string, string, string | null]> = [
    ['message with a library text', '启动游戏失败: Operation not supported', 'Starting the game failed: Operation not supported'],
    ['message inside a message', '删除失败: 路径不存在: /g/mods/a', 'Deleting failed: Path not found: /g/mods/a'],
    ['the more specific message wins', '下载中断: 服务器返回的续传范围不符 (bytes 5-9/10)', 'Download interrupted: the server resumed at another range (bytes 5-9/10)'],
    ['the general one takes the rest', '下载中断: Connection reset by peer', 'Download interrupted: Connection reset by peer'],
    ['a Chinese name in a slot stays', '找不到 MOD 文件夹: 我的模组', 'Mod folder not found: 我的模组'],
    ['slots keep their text across lines', '无法读取压缩包: Truncated\n\n该文件可能已损坏或不是有效的 ZIP 格式。', 'Cannot read the archive: Truncated\n\nThe file may be damaged or not a ZIP archive.'],
    ['several slots', '退订进程失败 (exit code: 3): no Steam', 'The unsubscribe process failed (exit code: 3): no Steam'],
    ['crash reason from the tables', '显卡驱动崩溃', 'Graphics driver crashed'],
    ['character name from the tables', '唤骨者', 'Bonecaller'],
    ['a refusal inside a message', '写入 sidecar 失败: sidecar 内容超过 1 MiB 上限', 'Writing the sidecar failed: the file would be larger than the 1 MiB limit; the old file was kept'],
    ['a fixed part alone is no message', '删除失败', null],
    ['extra text around a message', '注意: 游戏已在运行', null],
    ['English stays as it is', 'Command foo not found', null],
  ];

  it.each(CASES)('%s', (_name, text, english) => {
    expect(englishOfBackendText(text)).toBe(english);
  });

  it('shows the English form on the English page and the text as it came on the Chinese page', async () => {
    await changeLanguage('en-US');
    expect(localizeBackendText('孤立的 Nexus sidecar（对应的 mod 已不存在）')).toBe('Orphaned Nexus sidecar (its mod no longer exists)');
    expect(localizeBackendText('unknown words')).toBe('unknown words');
    await changeLanguage('zh-CN');
    expect(localizeBackendText('孤立的 Nexus sidecar（对应的 mod 已不存在）')).toBe('孤立的 Nexus sidecar（对应的 mod 已不存在）');
  });

  it('localizes errors by whole message on the English page, by fragment on the Chinese page', async () => {
    await changeLanguage('en-US');
    expect(localizeError('已有同一 mod 的下载在进行中')).toBe('A download of this mod is already running');
    expect(localizeError('请求失败: Nexus API HTTP 500')).toBe('Request failed: Nexus API HTTP 500');
    expect(localizeError(new Error('路径不存在: /x'))).toBe('Path not found: /x');
    await changeLanguage('zh-CN');
    expect(localizeError('已有同一 mod 的下载在进行中')).toBe('下载失败: 已有同一 mod 的下载在进行中');
    expect(localizeError('路径不存在: /x')).toBe('路径不存在: 路径不存在: /x');
  });
});
