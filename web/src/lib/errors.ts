// Turns the back end's error values into texts of the current language.

import { currentLanguage, exists, t, tables } from '../i18n';
import { englishOfBackendText } from './backendMessages';
import { formatRetryTime } from './format';
import { isPlainObject } from './values';

/** Fragments of the back end's messages, tried in this order (on the English page after the whole messages). */
export const ERROR_FRAGMENTS: ReadonlyArray<readonly [string, string]> = [
  ['尚未配置 Nexus API Key', 'NEXUS_KEY_NOT_SET'],
  ['未设置游戏路径', 'GAME_PATH_NOT_SET'],
  ['该 mod 尚未关联到 Nexus', 'NEXUS_NOT_BOUND'],
  ['链接必须以 nxm:// 开头', 'NXM_PREFIX'],
  ['NXM 链接缺少 key 参数', 'NXM_MISSING_KEY'],
  ['NXM 链接缺少 expires 参数', 'NXM_MISSING_EXPIRES'],
  ['游戏已在运行', 'GAME_RUNNING'],
  ['路径不存在', 'PATH_NOT_FOUND'],
  ['请求失败', 'REQUEST_FAILED'],
  ['解析失败', 'PARSE_FAILED'],
  ['解压失败', 'UNZIP_FAILED'],
  ['下载', 'DOWNLOAD_FAILED'],
];

/** The back end's refusal for too many requests, with the UTC time after which Nexus Mods may be asked again. */
const RATE_LIMITED = /Nexus API 请求次数已达上限，请在 (\S+) 之后再试/;

/** Whether an error text is that refusal. */
export function isRateLimited(error: unknown): boolean {
  return RATE_LIMITED.test(errorText(error));
}

function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (typeof error === 'object' && error !== null && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  try {
    return String(error);
  } catch {
    return '';
  }
}

export function localizeError(error: unknown): string {
  if (error === null || error === undefined) return '';
  const text = errorText(error);
  if (!text) return '';

  if (text.startsWith('{')) {
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch {
      parsed = undefined;
    }
    if (isPlainObject(parsed) && typeof parsed.code === 'string') {
      const message = typeof parsed.message === 'string' ? parsed.message : undefined;
      const key = `backendError.${parsed.code}`;
      if (Object.prototype.hasOwnProperty.call(tables['en-US'].backendError, parsed.code) && exists(key)) {
        const params = isPlainObject(parsed.params) ? parsed.params : {};
        // `message` fills in too unless params carry their own, so that no placeholder is left bare
        return t(key, { message, ...params, detail: message });
      }
      return message ?? text;
    }
  }

  // The time to try again is shown in local time, in either language.
  const limited = RATE_LIMITED.exec(text);
  if (limited) return t('backendError.NEXUS_RATE_LIMITED', { time: formatRetryTime(limited[1]) });

  // A whole message of the back end has its own English form, its values carried over; the fragments below would
  // leave its Chinese text behind an English prefix.
  if (currentLanguage() === 'en-US') {
    const english = englishOfBackendText(text);
    if (english !== null) return english;
  }

  for (const [fragment, code] of ERROR_FRAGMENTS) {
    const key = `backendError.${code}`;
    if (text.includes(fragment) && exists(key)) {
      return t(key, { detail: text, message: text });
    }
  }
  return text;
}
