// Which dropped paths the page hands to the installer.

const ARCHIVE_EXTENSIONS = ['.zip', '.rar', '.7z'];

/**
 * Extensions that have a media type of their own. A dropped item with one of these is a plain file
 * and not a mod; an item with another extension (or a folder whose name holds a dot) is taken.
 */
const KNOWN_MEDIA_EXTENSIONS = new Set([
  'txt', 'md', 'log', 'csv', 'json', 'xml', 'html', 'htm', 'css', 'js', 'mjs', 'ts', 'pdf', 'rtf',
  'doc', 'docx', 'xls', 'xlsx', 'ppt', 'pptx', 'odt', 'ods', 'odp',
  'png', 'jpg', 'jpeg', 'gif', 'bmp', 'webp', 'svg', 'ico', 'tif', 'tiff', 'avif',
  'mp3', 'wav', 'ogg', 'oga', 'flac', 'aac', 'm4a', 'opus',
  'mp4', 'webm', 'mkv', 'avi', 'mov', 'ogv', 'wmv',
  'tar', 'gz', 'tgz', 'bz2', 'xz', 'iso', 'exe', 'msi', 'deb', 'rpm', 'sh', 'py',
  'ttf', 'otf', 'woff', 'woff2', 'wasm',
]);

export function baseName(path: string): string {
  const trimmed = path.replace(/[\\/]+$/, '');
  const i = Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\'));
  return i >= 0 ? trimmed.slice(i + 1) : trimmed;
}

export function isInstallableDrop(path: string): boolean {
  const name = baseName(path);
  if (!name) return false;
  const lower = name.toLowerCase();
  if (ARCHIVE_EXTENSIONS.some((ext) => lower.endsWith(ext))) return true;
  if (!lower.includes('.')) return true;
  const ext = lower.slice(lower.lastIndexOf('.') + 1);
  return !KNOWN_MEDIA_EXTENSIONS.has(ext);
}
