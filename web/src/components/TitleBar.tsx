import { Minus, Square, X } from 'lucide-react';

// The strip has the class "titlebar": the shell moves the window when it is pressed outside a button.
export function TitleBar() {
  const run = (p: () => Promise<unknown>) => () => {
    p().catch(() => {});
  };
  const btn = 'w-10 h-10 flex items-center justify-center text-gray-400 hover:text-white transition-colors';
  return (
    <div className="titlebar h-10 shrink-0 bg-gray-900 px-4 flex items-center justify-between select-none">
      <span className="text-white text-sm font-semibold tracking-wider">ASLT Mod Manager</span>
      <div className="flex items-center -mr-4">
        <button type="button" data-testid="win-minimize" className={`${btn} hover:bg-gray-700`} onClick={run(() => window.api.minimize())}>
          <Minus size={16} />
        </button>
        <button type="button" data-testid="win-maximize" className={`${btn} hover:bg-gray-700`} onClick={run(() => window.api.maximize())}>
          <Square size={14} />
        </button>
        <button type="button" data-testid="win-close" className={`${btn} hover:bg-red-600`} onClick={run(() => window.api.close())}>
          <X size={16} />
        </button>
      </div>
    </div>
  );
}
