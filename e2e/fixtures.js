// Fixtures the end-to-end tests share.
import fs from 'node:fs';
import path from 'node:path';

// A game in the Steam library under the home folder, with one enabled folder mod, one disabled single-file mod,
// a Workshop item switched off in the game's settings.save, and mods left in the old mods/_disabled folder.
export function makeGame(home) {
  const library = path.join(home, '.local/share/Steam');
  const game = path.join(library, 'steamapps/common/Ashen Lattice');
  const write = (p, text) => {
    fs.mkdirSync(path.dirname(p), { recursive: true });
    fs.writeFileSync(p, text);
  };
  const manifest = (id, name) => JSON.stringify({ id, name, version: '1.0' });
  write(path.join(game, 'mods/Alpha/manifest.json'), manifest('alpha', 'Alpha'));
  write(path.join(game, 'mods/Alpha/Alpha.dll'), 'dll');
  write(path.join(game, 'mods_disabled/Solo.json'), manifest('solo', 'Solo'));
  write(path.join(game, 'mods_disabled/Solo.pck'), 'pck');
  write(path.join(game, 'mods/_disabled/Old/manifest.json'), manifest('old', 'Old'));
  write(path.join(library, 'steamapps/workshop/content/2417736/555/mod.json'), manifest('ws', 'Workshop'));
  const data = path.join(library, 'steamapps/compatdata/2417736/pfx/drive_c/users/steamuser/AppData/Roaming/AshenLattice');
  write(path.join(data, 'settings.save'),
    JSON.stringify({ schema_version: 4, mod_settings: { mod_list: [{ id: 'ws', source: 2, is_enabled: false }] } }));
  return { game, settings: path.join(data, 'settings.save') };
}

