// Boot: the bridge first, then the text system, then React renders the page.
import { installBridge } from './lib/bridge';
import { initI18n } from './i18n';
import { createRoot } from 'react-dom/client';
import { App } from './App';

installBridge();
initI18n();

// The utility style sheet is linked by index.html (/output.css), so it is not copied into the head again.
const rootElement = document.getElementById('root');
if (rootElement) createRoot(rootElement).render(<App />);
