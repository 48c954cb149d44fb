// Boot: the page's font, the bridge, then the text system, then React renders the page.
import interLatin from '@fontsource-variable/inter/files/inter-latin-wght-normal.woff2';
import { installBridge } from './lib/bridge';
import { installPageFont } from './lib/pageFont';
import { initI18n } from './i18n';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { App } from './App';

installPageFont(interLatin);
installBridge();
initI18n();

// The utility style sheet is linked by index.html (/output.css), so it is not copied into the head again.
const rootElement = document.getElementById('root');
if (rootElement) {
  // The first render happens inside this script, so the frame is in the document for the first paint.
  const root = createRoot(rootElement);
  flushSync(() => root.render(<App />));
}

// The web font's style sheet comes after the first render: a slow or absent network must never hold up the page
// (a style sheet linked in the head blocks every script and paint until it loads or fails).
const font = document.createElement('link');
font.rel = 'stylesheet';
font.href = 'https://fonts.googleapis.com/css2?family=Inter:wght@400;500;600;700;800&display=swap';
document.head.appendChild(font);
