// The detail panel's calls: machine translation of a mod's name and description, and setting or removing its
// cover. Each reports through callbacks, so the panel decides what still applies to the mod it shows.

import type { Api } from '../../lib/bridge';
import { localizeBackendText } from '../../lib/backendMessages';
import { localizeError } from '../../lib/errors';
import type { ModInfo, ModResult } from '../../lib/records';
import { textOf } from '../../lib/values';
import { isInUiLanguage, translatedText, translationTarget, withTranslation } from './detail';

export interface TranslationState {
  name: string | null;
  desc: string | null;
  running: boolean;
  error: string | null;
}

export interface TranslateDeps {
  api: Pick<Api, 'translateText' | 'loadTranslations' | 'saveTranslations'>;
  mod: ModInfo;
  language: string | null | undefined;
  /** The translations the panel shows for the mod when the run starts. */
  before: { name: string | null; desc: string | null };
  /** Changes of the panel's state; the panel drops them once it shows another mod. */
  update: (patch: Partial<TranslationState>) => void;
  /** The translation file was written. */
  onSaved: () => void;
  /** The translation file could not be written. */
  onSaveFailed: (error: string) => void;
}

/** Whether a text of the mod is sent for translation. */
export const needsTranslation = (text: unknown, language: string | null | undefined) =>
  !isInUiLanguage(textOf(text), language);

/**
 * Translates the description and the name (each only when it is not in the UI language), both at once, and saves
 * the result under the mod's id in translations.json. A failed name translation shows nothing; a failed
 * description shows the service's text; a rejection shows the localised text.
 */
export async function translateModTexts(d: TranslateDeps): Promise<void> {
  const { api, mod, language } = d;
  d.update({ running: true, error: null });
  const target = translationTarget(language);
  const description = textOf(mod.description);
  const name = textOf(mod.name);
  let desc = d.before.desc;
  let translatedName = d.before.name;
  try {
    const [descReply, nameReply] = await Promise.all([
      needsTranslation(description, language) ? api.translateText(description, target) : null,
      needsTranslation(name, language) ? api.translateText(name, target) : null,
    ]);
    if (descReply?.success) desc = translatedText(descReply.translated);
    if (nameReply?.success) translatedName = translatedText(nameReply.translated);
    d.update({ name: translatedName, desc });
    if (descReply && !descReply.success) d.update({ error: textOf(descReply.error) });

    const id = textOf(mod.id);
    if (id && (translatedName !== null || desc !== null)) {
      const loaded = await api.loadTranslations();
      const saved = await api.saveTranslations(withTranslation(loaded, id, { name: translatedName, desc }));
      if (saved && saved.success === false) d.onSaveFailed(textOf(saved.error));
      else d.onSaved();
    }
  } catch (e) {
    d.update({ error: localizeError(e) });
  } finally {
    d.update({ running: false });
  }
}

/** The text of a rejected call. */
function rejectionText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  if (typeof e === 'object' && e !== null && typeof (e as { message?: unknown }).message === 'string') {
    return (e as { message: string }).message;
  }
  return String(e);
}

export interface CoverDeps {
  onModRefresh: () => void;
  onError: (message: string) => void;
}

/**
 * One cover call: success rescans; a failure shows the back end's text (in English on the English page), except the errors `quiet`
 * says true for (a dismissed picture dialog).
 */
export async function runCoverCall(
  call: () => Promise<ModResult>,
  d: CoverDeps,
  quiet: (error: string) => boolean = () => false,
): Promise<void> {
  try {
    const r = await call();
    if (r?.success) d.onModRefresh();
    else {
      const error = textOf(r?.error);
      if (error && !quiet(error)) d.onError(localizeBackendText(error));
    }
  } catch (e) {
    d.onError(localizeBackendText(rejectionText(e)));
  }
}

/** What the cover commands are given to find the mod: not its id. The Workshop flag lets the back end refuse an
 * item of Steam's folder rather than take a mods folder of the same name for it. */
export function coverTarget(mod: ModInfo) {
  return {
    isFolder: mod.isFolder,
    folderName: mod.folderName,
    files: mod.files,
    enabled: mod.enabled,
    isWorkshop: mod.isWorkshop === true,
  };
}
