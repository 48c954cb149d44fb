// The README's picture of the Mods page: the real program with a made-up game of a few mods in a Steam library of
// a throw-away home, photographed once the list and its covers are drawn. Run by scripts/screenshot.
//
// Usage: node readme_picture.js <output.png>
import fs from 'node:fs';
import path from 'node:path';
import { writeGradientPng } from './fixtures/picture.js';
import { drawnScreenshot, makeHome, startApp, waitFor } from './harness.js';

const out = process.argv[2];
if (!out) {
  console.error('usage: node readme_picture.js <output.png>');
  process.exit(2);
}

const MODS = [
  { dir: 'mods/Glow', id: 'glow', name: 'Lattice Glow', author: 'Ann', version: '1.2.0', size: 420000,
    description: 'Makes the lattice glow softly at night and brightens the map.', dependencies: ['core'],
    cover: [[236, 72, 153], [59, 130, 246]] },
  { dir: 'mods/Core', id: 'core', name: 'Lattice Core', author: 'Bo', version: '2.0', size: 96000,
    description: 'Shared code that the other lattice mods build on.' },
  { dir: 'mods/Looms', id: 'looms', name: 'Painted Looms', author: 'Cy', version: '0.3', size: 1800000,
    description: 'New colours for every loom in the valley.', cover: [[16, 185, 129], [250, 204, 21]],
    nexus: { modId: 4711, latestVersion: '0.4' } },
  { dir: 'mods/Caravans', id: 'caravans', name: 'Faster Caravans', author: 'Eli', version: '1.5', size: 12000,
    description: 'Caravans travel a third faster between the towns.', affects_gameplay: true },
  { dir: 'mods/Markers', id: 'markers', name: 'Map Markers', author: 'Fay', version: '3.1', size: 64000,
    description: 'Pin notes and colours on the world map.' },
  { dir: 'mods_disabled/Quiet', id: 'quiet', name: 'Quiet Nights', author: 'Dee', version: '1.0', size: 2400000,
    description: 'Softer ambient sound after dusk.' },
];

/** A game in the Steam library under the home, found by the program's own detection. */
function makeGame(home) {
  const library = path.join(home, '.local/share/Steam');
  const game = path.join(library, 'steamapps/common/Ashen Lattice');
  for (const m of MODS) {
    const folder = path.join(game, m.dir);
    fs.mkdirSync(folder, { recursive: true });
    const { dir, size, cover, nexus, ...manifest } = m;
    fs.writeFileSync(path.join(folder, 'mod.json'), JSON.stringify(manifest));
    fs.writeFileSync(path.join(folder, `${m.id}.pck`), Buffer.alloc(size));
    if (cover) writeGradientPng(path.join(folder, 'cover.png'), 320, 180, ...cover);
    if (nexus) {
      const now = String(Math.floor(Date.now() / 1000));
      fs.writeFileSync(path.join(folder, '.asltmm.nexus'), JSON.stringify({
        domain: 'ashenlattice', modId: nexus.modId, boundAt: now,
        cache: { name: m.name, version: nexus.latestVersion, author: m.author, fetchedAt: now, latestVersion: nexus.latestVersion },
      }));
    }
  }
  const item = path.join(library, 'steamapps/workshop/content/2417736/3141592');
  fs.mkdirSync(item, { recursive: true });
  fs.writeFileSync(path.join(item, 'mod.json'), JSON.stringify({
    id: 'harvest', name: 'Harvest Festival', author: 'Gus', version: '2.2', description: 'A week of feasts every autumn.',
  }));
}

const home = makeHome();
makeGame(home);
const app = await startApp({ home, env: { LANG: 'en_US.UTF-8', LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '' } });
try {
  const d = app.driver;
  await waitFor(d, () =>
    d.executeScript(`const g = document.querySelector('[data-testid="mod-grid"]');
      const covers = [...document.querySelectorAll('[data-testid="mod-card"] img')];
      return !!g && +g.dataset.total === ${MODS.length + 1} && covers.length >= 2 && covers.every((i) => i.complete);`),
    30000);
  fs.mkdirSync(path.dirname(out), { recursive: true });
  fs.writeFileSync(out, Buffer.from(await drawnScreenshot(d), 'base64'));
  console.log(`wrote ${out}`);
} finally {
  await app.stop();
}
