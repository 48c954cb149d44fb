// Builds the page into the folder given as the first argument (dist/ when none is given): index.html, renderer.js,
// renderer.js.LICENSE.txt and output.css.
import { build } from 'esbuild';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { scopeVarDefaults } from './cssVarDefaults.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const dist = process.argv[2] ? resolve(process.argv[2]) : join(here, 'dist');
rmSync(dist, { recursive: true, force: true });
mkdirSync(dist, { recursive: true });

const result = await build({
  entryPoints: [join(here, 'src/main.tsx')],
  outfile: join(dist, 'renderer.js'),
  bundle: true,
  minify: true,
  format: 'iife',
  target: ['es2020'],
  jsx: 'automatic',
  // The page's font file arrives as Base64 text inside the script (see src/lib/pageFont.ts).
  loader: { '.woff2': 'base64' },
  legalComments: 'none',
  define: { 'process.env.NODE_ENV': '"production"' },
  metafile: true,
  logLevel: 'warning',
});

// Licence notices of every package that ended up in the bundle.
const packages = new Map();
for (const input of Object.keys(result.metafile.inputs)) {
  const m = input.match(/node_modules\/((?:@[^/]+\/)?[^/]+)\//);
  if (m) packages.set(m[1], join(here, 'node_modules', m[1]));
}
const notices = [];
for (const [name, dir] of [...packages.entries()].sort()) {
  const pkg = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8'));
  const licenceFile = readdirSync(dir).find((f) => /^(licen[cs]e|copying)(\.|$)/i.test(f));
  const text = licenceFile ? readFileSync(join(dir, licenceFile), 'utf8').trim() : `License: ${pkg.license ?? 'unknown'}`;
  notices.push(`${name}@${pkg.version} (${pkg.license ?? 'unknown'})\n\n${text}\n`);
}
writeFileSync(join(dist, 'renderer.js.LICENSE.txt'), notices.join('\n' + '-'.repeat(72) + '\n\n'));

copyFileSync(join(here, 'index.html'), join(dist, 'index.html'));

const tailwind = join(here, 'node_modules', 'tailwindcss', 'lib', 'cli.js');
if (!existsSync(tailwind)) throw new Error('tailwindcss is not installed');
execFileSync(
  process.execPath,
  [tailwind, '-c', join(here, 'tailwind.config.cjs'), '-i', join(here, 'src/styles/input.css'), '-o', join(dist, 'output.css'), '--minify'],
  { cwd: here, stdio: ['ignore', 'ignore', 'inherit'] },
);
// Tailwind's variable defaults only where a rule reads them (see cssVarDefaults.mjs).
const css = join(dist, 'output.css');
writeFileSync(css, scopeVarDefaults(readFileSync(css, 'utf8')));

const files = readdirSync(dist).sort();
const expected = ['index.html', 'output.css', 'renderer.js', 'renderer.js.LICENSE.txt'];
if (files.join() !== expected.join()) throw new Error(`dist holds ${files.join(', ')}`);
console.log(`built ${files.join(', ')}`);
