import { ToggleLeft, ToggleRight } from 'lucide-react';
import { useTranslation } from 'react-i18next';

/** The switch on a card and a row; a click on it does not select the mod. */
export function EnableSwitch({ enabled, onToggle }: { enabled: boolean; onToggle: () => void }) {
  const { t } = useTranslation();
  return (
    <button
      type="button"
      data-testid="mod-toggle"
      title={t(enabled ? 'modCard.clickToDisable' : 'modCard.clickToEnable')}
      className="shrink-0 rounded-full"
      onClick={(e) => {
        e.stopPropagation();
        onToggle();
      }}
    >
      {enabled ? <ToggleRight size={28} className="text-emerald-500" /> : <ToggleLeft size={28} className="text-gray-400" />}
    </button>
  );
}
