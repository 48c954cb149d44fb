import { Gamepad2, Palette, Shield } from 'lucide-react';
import type { ModCategory } from './entries';

/** The icon, texts and colours of each category's badge. */
export const CATEGORY_STYLE: Record<ModCategory, { icon: typeof Shield; label: string; short: string; tone: string }> = {
  framework: { icon: Shield, label: 'modCard.tagFramework', short: 'modCard.tagFrameworkShort', tone: 'bg-indigo-100 text-indigo-700' },
  gameplay: { icon: Gamepad2, label: 'modCard.tagGameplay', short: 'modCard.tagGameplayShort', tone: 'bg-amber-100 text-amber-700' },
  asset: { icon: Palette, label: 'modCard.tagAsset', short: 'modCard.tagAssetShort', tone: 'bg-teal-100 text-teal-700' },
};
