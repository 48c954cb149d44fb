// The English forms of the back end's messages. The back end speaks Chinese on the wire; a message is recognised
// by its fixed parts, and the texts in its "{}" slots (names, paths, a library's own English, or another message
// of the back end, which is put into English in turn) are carried over in order.

import { currentLanguage } from '../i18n';
import enUS from '../i18n/en-US';
import zhCN from '../i18n/zh-CN';

/** The back end's message (fixed parts around "{}" slots) and its English form (the same slots, in order). */
export type BackendMessage = readonly [chinese: string, english: string];

const OWN_MESSAGES: readonly BackendMessage[] = [
  // settings and the credential store
  ['系统密钥环已锁定，无法读取 Nexus API Key（请解锁密钥环后重试）', 'The system keyring is locked, so the Nexus API key cannot be read (unlock the keyring and try again)'],
  ['无法读取系统凭据存储中的 Nexus API Key: {}', 'Cannot read the Nexus API key from the system credential store: {}'],
  ['系统凭据存储尚未应答，无法读取 Nexus API Key（请稍后重试）', 'The system credential store has not answered yet, so the Nexus API key cannot be read (try again in a moment)'],
  ['API Key 第 {} 个字符是非法空白字符，请重新复制', 'Character {} of the API key is a blank, which is not allowed; copy the key again'],
  ['API Key 第 {} 个字符不合法（\'{}\'）。请检查是否复制了多余的空格、换行或特殊字符', 'Character {} of the API key is not allowed (\'{}\'). Check whether extra spaces, line breaks or special characters were copied along'],
  ['API Key 第 {} 个字符是空白字符，请检查是否多复制了空格或换行', 'Character {} of the API key is a blank; check whether an extra space or line break was copied along'],
  ['API Key 第 {} 个字符 \'{}\' 不合法（只允许可见 ASCII 字符）', 'Character {} of the API key, \'{}\', is not allowed (only visible ASCII characters are)'],
  ['API Key 不能为空', 'The API key must not be empty'],
  ['域名 \'{}\' 包含非法字符 \'{}\'，只允许英文、数字、连字符和下划线', 'The domain \'{}\' contains the character \'{}\', which is not allowed; only letters, digits, hyphens and underscores are'],
  ['保存 API Key 失败: {}', 'Saving the API key failed: {}'],
  ['Nexus 游戏域名为空', 'The Nexus game domain is empty'],
  ['HTTP 客户端初始化失败: {}', 'Setting up the HTTP client failed: {}'],

  // the game: launch, logs, crash analysis
  ['启动游戏失败: {}', 'Starting the game failed: {}'],
  ['[... 日志过长，仅显示末尾部分 ...]', '[... the log is too long, only its end is shown ...]'],
  ['以下 MOD 的 manifest 文件缺少 id 字段: {}', 'The manifests of these mods lack the id field: {}'],
  ['manifest 格式不正确，MOD 未加载', 'The manifest is malformed, the mod was not loaded'],
  ['{}/{}: {} 不是 MOD 清单，是配置文件（MOD 已正常加载）', '{}/{}: {} is not a mod manifest but a configuration file (the mod loaded normally)'],

  // mods: toggle, uninstall, covers, install, backup
  ['找不到 MOD 文件夹: {}', 'Mod folder not found: {}'],
  ['找不到 MOD 文件', 'Mod files not found'],
  ['移动失败: {}', 'Moving failed: {}'],
  ['读取 settings.save 失败', 'Reading settings.save failed'],
  ['删除失败: {}', 'Deleting failed: {}'],
  ['不支持的图片格式', 'Unsupported image format'],
  ['图片超过 8 MiB', 'The image is larger than 8 MiB'],
  ['复制图片失败: {}', 'Copying the image failed: {}'],
  ['删除头图失败: {}', 'Deleting the cover failed: {}'],
  ['不支持的格式: .{}\n\n仅支持 .zip / .rar / .7z 格式的压缩包。', 'Unsupported format: .{}\n\nOnly .zip / .rar / .7z archives are supported.'],
  ['不是有效的文件夹: {}', 'Not a valid folder: {}'],
  ['不能安装包含 MOD 目录的文件夹: {}', 'A folder that holds the mods folder cannot be installed: {}'],
  ['压缩包为空: {}', 'The archive is empty: {}'],
  ['无法读取压缩包: {}\n\n该文件可能已损坏或不是有效的 ZIP 格式。', 'Cannot read the archive: {}\n\nThe file may be damaged or not a ZIP archive.'],
  [
    '{}\n\nMOD 压缩包应为 .zip 文件，内含 MOD 文件夹，或直接包含以下文件：\n  • ModName.json (MOD 描述文件)\n  • ModName.dll (代码 MOD，可选)\n  • ModName.pck (资源 MOD，可选)',
    '{}\n\nA mod archive is a .zip file that holds the mod\'s folder, or these files directly:\n  • ModName.json (mod description)\n  • ModName.dll (code mod, optional)\n  • ModName.pck (asset mod, optional)',
  ],
  ['无法打开 RAR 压缩包: {}\n\n该文件可能已损坏或受密码保护。', 'Cannot open the RAR archive: {}\n\nThe file may be damaged or password-protected.'],
  ['读取 RAR 头部失败: {}', 'Reading a RAR header failed: {}'],
  ['解压 RAR 条目失败: {}', 'Extracting a RAR entry failed: {}'],
  ['解压 RAR 失败: 解压进程的结果不完整', 'Extracting the RAR archive failed: the extraction process gave an incomplete result'],
  ['解压 RAR 失败: RAR 解压库读取该文件时崩溃（信号 {}）\n\n该文件可能已损坏。', 'Extracting the RAR archive failed: the RAR library crashed while reading the file (signal {})\n\nThe file may be damaged.'],
  ['解压 RAR 失败: 解压进程异常结束: {}', 'Extracting the RAR archive failed: the extraction process ended abnormally: {}'],
  ['解压 7z 失败: {}\n\n该文件可能已损坏或受密码保护。', 'Extracting the 7z archive failed: {}\n\nThe file may be damaged or password-protected.'],
  ['解压 ZIP 失败: {}\n\n该文件可能已损坏或受密码保护。', 'Extracting the ZIP archive failed: {}\n\nThe file may be damaged or password-protected.'],
  [
    'RAR 分卷压缩包须从第一卷安装: {}\n\n这是分卷压缩包的后续卷，旁边找不到它的第一卷。请把所有分卷放在同一文件夹中，从第一卷（如 .part1.rar）安装，或把所有分卷一同拖入。',
    'A multi-volume RAR set installs from its first volume: {}\n\nThis is a later volume of the set, and its first volume is not beside it. Put all volumes in one folder and install the first one (such as .part1.rar), or drop all volumes together.',
  ],
  ['创建临时解压目录失败: {}', 'Creating the temporary extraction folder failed: {}'],
  ['wrapper 没有父目录', 'The wrapping folder has no parent folder'],
  ['嵌套目录无名称', 'The nested folder has no name'],
  ['无法找到可用的目标名', 'No free target name could be found'],
  ['移除外层文件夹失败: {}', 'Removing the outer folder failed: {}'],
  ['目标文件夹位于源文件夹之内: {}', 'The target folder lies inside the source folder: {}'],
  ['读取目录失败 {}: {}', 'Reading the folder {} failed: {}'],
  ['备份包含不安全的条目: {}', 'The backup holds an unsafe entry: {}'],
  ['有两个名称只在不是 UTF-8 的字节上不同，压缩包里无法区分: {}', 'Two names differ only in bytes that are not UTF-8 and cannot be told apart in the archive: {}'],

  // unrecognised entries and their adoption
  ['manifest 在子文件夹内，未被识别', 'The manifest is inside a subfolder, so the mod is not recognised'],
  ['缺少 manifest.json', 'manifest.json is missing'],
  ['孤立的 Nexus sidecar（对应的 mod 已不存在）', 'Orphaned Nexus sidecar (its mod no longer exists)'],
  ['JSON 缺少 id/name 字段', 'The JSON lacks the id/name fields'],
  ['会删除: {}', 'Will delete: {}'],
  ['manifest.json 已存在', 'manifest.json already exists'],
  ['缺少 target', 'The entry has no target'],
  ['未知操作: {}', 'Unknown action: {}'],
  ['条目不在 MOD 目录内: {}', 'The entry is not inside a mods folder: {}'],
  ['条目已改变，请重新扫描: {}', 'The entry has changed, scan again: {}'],

  // Steam Workshop
  ['无法启动退订进程: {}', 'Cannot start the unsubscribe process: {}'],
  ['退订进程失败 (exit code: {}): {}', 'The unsubscribe process failed (exit code: {}): {}'],
  ['退订进程异常: {}', 'The unsubscribe process gave an unexpected answer: {}'],
  ['无效的创意工坊 ID', 'Invalid Workshop ID'],
  ['创意工坊 mod 请在 Steam 中更新', 'Workshop mods are updated in Steam'],

  // Nexus Mods: requests, bindings, nxm:// links
  ['download_link 请求失败: {}', 'download_link request failed: {}'],
  ['download_link 解析失败: {}', 'download_link parse failed: {}'],
  ['download_link 返回为空', 'download_link returned nothing'],
  ['解析响应失败: {}', 'Parsing the reply failed: {}'],
  ['写入 sidecar 失败: {}', 'Writing the sidecar failed: {}'],
  ['删除 sidecar 失败: {}', 'Deleting the sidecar failed: {}'],
  ['sidecar 读取失败', 'Reading the sidecar failed'],
  ['无法解析 sidecar: {}', 'Cannot parse the sidecar: {}'],
  ['注册 nxm:// 失败: {}', 'Registering nxm:// failed: {}'],
  ['无法解析 NXM 链接: {}', 'Cannot parse the NXM link: {}'],
  ['此链接属于 {}，不是 {}', 'This link is for {}, not {}'],
  ['暂不支持 Nexus 合集（Collections）链接', 'Collections are not supported'],
  ['找不到可重试的下载，请重新从 Nexus 触发', 'No download to retry was found; start it again from Nexus'],
  ['Nexus 拒绝了 API Key（HTTP 401），请到设置页检查', 'Nexus Mods refused the API key (HTTP 401): check it in Settings'],
  ['解析失败: 回复中没有 mod 的名称或版本', 'Parse failed: the reply names no mod (neither a name nor a version)'],
  ['sidecar 内容超过 1 MiB 上限', 'the file would be larger than the 1 MiB limit; the old file was kept'],

  // downloads and updates
  ['下载 HTTP {}', 'Download HTTP {}'],
  ['下载请求失败: {}', 'Download request failed: {}'],
  ['下载中断: {}', 'Download interrupted: {}'],
  ['下载中断: 服务器返回的续传范围不符 ({})', 'Download interrupted: the server resumed at another range ({})'],
  ['下载不完整: {}/{}', 'Download incomplete: {}/{}'],
  ['写入失败: {}', 'Writing failed: {}'],
  ['重置临时文件失败: {}', 'Resetting the temporary file failed: {}'],
  ['已有同一 mod 的下载在进行中', 'A download of this mod is already running'],
  ['创建临时目录失败: {}', 'Creating the temporary folder failed: {}'],
  ['创建临时目录失败: 找不到缓存目录', 'Creating the temporary folder failed: no cache folder was found'],
  ['HTTP 客户端失败: {}', 'HTTP client failed: {}'],
  ['创建文件失败: {}', 'Creating the file failed: {}'],
  ['下载队列初始化失败', 'Setting up the download queue failed'],
  ['创建 mods 目录失败: {}', 'Creating the mods folder failed: {}'],
  ['解压失败，回滚未完成，原版本保留在: {}', 'Extraction failed and the rollback did not finish; the previous version is kept in: {}'],
  ['解压失败，已回滚: {}', 'Extraction failed, the update was rolled back: {}'],
  ['下载的文件中没有可识别的 MOD（缺少 MOD 描述文件），已保留原版本', 'The download holds no mod that can be recognised (no mod manifest was found); the previous version was kept'],
  ['创建备份目录失败: {}', 'Creating the backup folder failed: {}'],
  ['找不到原 mod 目录: {}', 'The mod\'s original folder was not found: {}'],
  ['备份原 mod 目录失败: {}', 'Backing up the mod\'s original folder failed: {}'],
  ['备份文件失败 ({}): {}', 'Backing up a file failed ({}): {}'],
  ['备份 sidecar 失败: {}', 'Backing up the sidecar failed: {}'],

  // saves
  ['未找到游戏存档目录', 'The game\'s save folder was not found'],
  ['该存档槽位为空', 'This save slot is empty'],
  ['压缩包中没有存档文件', 'The archive holds no save files'],
  ['无效的存档槽位: {}', 'Invalid save slot: {}'],
  ['只能删除自动备份文件夹中的备份', 'Only backups in the automatic backup folder can be deleted'],
  ['压缩包中有多个存档槽位，一次只能导入一个槽位', 'The archive holds several save slots; import one slot at a time'],
  ['压缩包解压后超过存档文件夹所在磁盘的剩余空间', 'The archive would unpack to more than the free space of the saves folder\'s disk'],
  ['存档槽位中有符号链接，无法导入: {}', 'The save slot holds a symbolic link, so nothing was imported: {}'],
  ['压缩包条目的大小与记录不符: {}', 'An archive entry is larger than its recorded size: {}'],
];

type Table = Record<string, unknown>;

// Pairs of the two tables' texts under one section, with "{{name}}" turned into a slot. The tables already hold
// the English of the crash reasons, the character names and the localiser's own fixed messages.
function tablePairs(zh: Table, en: Table, skip: ReadonlySet<string> = new Set()): BackendMessage[] {
  const pairs: BackendMessage[] = [];
  for (const [key, zhValue] of Object.entries(zh)) {
    if (skip.has(key)) continue;
    const enValue = en[key];
    if (typeof zhValue === 'string' && typeof enValue === 'string') {
      pairs.push([zhValue.replace(/\{\{\w+\}\}/g, '{}'), enValue.replace(/\{\{\w+\}\}/g, '{}')]);
    } else if (zhValue && enValue && typeof zhValue === 'object' && typeof enValue === 'object') {
      pairs.push(...tablePairs(zhValue as Table, enValue as Table));
    }
  }
  return pairs;
}

/** Every message of the back end with its English form. */
export const BACKEND_MESSAGES: readonly BackendMessage[] = [
  ...OWN_MESSAGES,
  // "generic" is a bare slot and would swallow every text
  ...tablePairs(zhCN.backendError, enUS.backendError, new Set(['generic'])),
  ...tablePairs(zhCN.crash, enUS.crash),
  ...tablePairs(zhCN.save.char, enUS.save.char),
];

const SLOT = '{}';
const CJK = /[\u3000-\u303f\u3400-\u9fff\uf900-\ufaff\uff00-\uffef]/;

interface Matcher {
  pattern: RegExp;
  longestPiece: string;
  english: string;
  fixedLength: number;
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

let matchers: Matcher[] | null = null;

// Compiled once; the message with the most fixed text is tried first, so that "下载中断: 服务器返回的续传范围不符 ({})"
// wins over "下载中断: {}".
function compiled(): Matcher[] {
  if (matchers) return matchers;
  matchers = BACKEND_MESSAGES.map(([chinese, english]) => {
    const pieces = chinese.split(SLOT);
    return {
      pattern: new RegExp(`^${pieces.map(escapeRegExp).join('([\\s\\S]*?)')}$`),
      longestPiece: pieces.reduce((a, b) => (b.length > a.length ? b : a), ''),
      english,
      fixedLength: pieces.join('').length,
    };
  }).sort((a, b) => b.fixedLength - a.fixedLength);
  return matchers;
}

// A message inside a message is put into English too; deeper than this it is left as it is.
const MAX_DEPTH = 4;

function english(text: string, depth: number): string | null {
  if (!CJK.test(text)) return null;
  for (const m of compiled()) {
    if (!text.includes(m.longestPiece)) continue;
    const found = m.pattern.exec(text);
    if (!found) continue;
    const values = found.slice(1).map((v) => (depth < MAX_DEPTH ? english(v, depth + 1) ?? v : v));
    let next = 0;
    return m.english.replace(/\{\}/g, () => values[next++] ?? '');
  }
  return null;
}

/** The English form of one whole back-end message, or null when the text is none of them. */
export function englishOfBackendText(text: string): string | null {
  return english(text, 0);
}

/** A text the back end sent, in the page's language: English where it has an English form, else as it came. */
export function localizeBackendText(text: string): string {
  if (!text || currentLanguage() !== 'en-US') return text;
  return englishOfBackendText(text) ?? text;
}
