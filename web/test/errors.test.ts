import { afterAll, describe, expect, it } from 'vitest';
import { changeLanguage } from '../src/i18n';
import { localizeError } from '../src/lib/errors';

const NXM_KEY = 'NXM 链接缺少 key 参数（非 Premium 用户必须从浏览器点击 Mod Manager Download）';

// error, English result, Chinese result (the English page knows whole messages, so a prefix is not repeated there)
const CASES: Array<[string, unknown, string, string]> = [
  ['null', null, '', ''],
  ['nothing', undefined, '', ''],
  ['empty text', '', '', ''],
  ['unknown text', 'Something odd', 'Something odd', 'Something odd'],
  ['key not set', '尚未配置 Nexus API Key', 'Nexus API key is not configured (paste it in Settings)', '尚未配置 Nexus API Key（请到设置页粘贴）'],
  ['game path', '错误: 未设置游戏路径', 'Game path is not configured', '未设置游戏路径'],
  ['not bound', '该 mod 尚未关联到 Nexus', 'This mod is not linked to Nexus yet', '该 mod 尚未关联到 Nexus'],
  ['nxm prefix', '链接必须以 nxm:// 开头', 'Link must start with nxm://', '链接必须以 nxm:// 开头'],
  ['nxm key', NXM_KEY, 'NXM link is missing the key parameter (non-Premium users must click Mod Manager Download in the browser)', NXM_KEY],
  ['nxm expires', 'NXM 链接缺少 expires 参数', 'NXM link is missing the expires parameter', 'NXM 链接缺少 expires 参数'],
  ['running', '游戏已在运行', 'Game is already running', '游戏已在运行'],
  ['link of another game', '此链接属于 skyrimspecialedition，不是 ashenlattice', 'This link is for skyrimspecialedition, not ashenlattice', '此链接属于 skyrimspecialedition，不是 ashenlattice'],
  ['link of another game, escapes shown as sent', '此链接属于 a\\u{1b}[2J，不是 ashenlattice', 'This link is for a\\u{1b}[2J, not ashenlattice', '此链接属于 a\\u{1b}[2J，不是 ashenlattice'],
  ['collection link', '暂不支持 Nexus 合集（Collections）链接', 'Collections are not supported', '暂不支持 Nexus 合集（Collections）链接'],
  ['path', '路径不存在: /x/y', 'Path not found: /x/y', '路径不存在: 路径不存在: /x/y'],
  ['request before download', '请求失败: 下载链接 403', 'Request failed: 下载链接 403', '请求失败: 请求失败: 下载链接 403'],
  ['parse', '解析失败: bad json', 'Parse failed: bad json', '解析失败: 解析失败: bad json'],
  ['unzip', '解压失败: broken', 'Extract failed: broken', '解压失败: 解压失败: broken'],
  ['download alone', '下载中断', 'Download failed: 下载中断', '下载失败: 下载中断'],
  ['case-sensitive fragment', 'nxm 链接缺少 expires 参数', 'nxm 链接缺少 expires 参数', 'nxm 链接缺少 expires 参数'],
  ['script error object', new Error('游戏已在运行'), 'Game is already running', '游戏已在运行'],
  ['object with message', { message: '未设置游戏路径' }, 'Game path is not configured', '未设置游戏路径'],
  ['number', 42, '42', '42'],
  ['structured, known code', JSON.stringify({ code: 'MOD_NOT_FOUND', message: 'no such mod', params: { key: 'local:Foo' } }), 'Mod not found: local:Foo', '找不到 mod: local:Foo'],
  ['structured, detail from message', JSON.stringify({ code: 'REQUEST_FAILED', message: 'HTTP 500' }), 'Request failed: HTTP 500', '请求失败: HTTP 500'],
  ['structured, generic', JSON.stringify({ code: 'generic', message: 'plain words' }), 'plain words', 'plain words'],
  ['structured, generic with params', JSON.stringify({ code: 'generic', message: 'm', params: { message: 'from params' } }), 'from params', 'from params'],
  ['structured, unknown code with message', JSON.stringify({ code: 'NOPE', message: 'own message' }), 'own message', 'own message'],
  ['structured, unknown code without message', '{"code":"NOPE"}', '{"code":"NOPE"}', '{"code":"NOPE"}'],
  ['structured, inherited name as code', '{"code":"constructor","message":"m"}', 'm', 'm'],
  ['brace but not JSON', '{ 游戏已在运行', 'Game is already running', '游戏已在运行'],
  ['JSON without text code', '{"code":5,"message":"未设置游戏路径"}', 'Game path is not configured', '未设置游戏路径'],
];

/** The back end's refusal for too many requests, for a moment given in local time. */
const rateLimited = (at: Date) => `Nexus API 请求次数已达上限，请在 ${at.toISOString().replace(/\.\d+Z$/, 'Z')} 之后再试`;
const pad = (n: number) => String(n).padStart(2, '0');

describe('localizeError', () => {
  afterAll(async () => {
    await changeLanguage('en-US');
    localStorage.clear();
  });

  it.each(CASES)('%s (en-US)', async (_name, error, enText) => {
    await changeLanguage('en-US');
    expect(localizeError(error)).toBe(enText);
  });

  it.each(CASES)('%s (zh-CN)', async (_name, error, _en, zhText) => {
    await changeLanguage('zh-CN');
    expect(localizeError(error)).toBe(zhText);
  });

  it('says when Nexus Mods may be asked again, in local time, with the date when it is not today', async () => {
    const today = new Date();
    today.setSeconds(0, 0);
    const clock = `${pad(today.getHours())}:${pad(today.getMinutes())}`;
    const later = new Date(today.getFullYear() + 1, 0, 2, 9, 5);
    await changeLanguage('en-US');
    expect(localizeError(rateLimited(today))).toBe(`Nexus Mods request limit reached: try again after ${clock}`);
    expect(localizeError(rateLimited(later))).toBe('Nexus Mods request limit reached: try again after Jan 2, 09:05');
    await changeLanguage('zh-CN');
    expect(localizeError(rateLimited(today))).toBe(`Nexus API 请求次数已达上限，请在 ${clock} 之后再试`);
    expect(localizeError(rateLimited(later))).toBe('Nexus API 请求次数已达上限，请在 1月2日 09:05 之后再试');
  });

  it('never throws, also for a value whose text conversion fails', () => {
    const bad = { toString: () => { throw new Error('no'); } };
    expect(localizeError(bad)).toBe('');
  });
});
