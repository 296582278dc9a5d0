import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './frame/AppRoot';
import { FoundationsPreview } from './frame/FoundationsPreview';
import { ipcClient } from './ipc/ipcClient';
import { I18nProvider } from './i18n';
import { OffcutRuleEditorPreview } from './result/OffcutRuleEditorPreview';
import { ThemeProvider } from './theme/ThemeProvider';
import './theme/index.css';

// Served by the loopback transport, the page is driven by browser automation: it reaches the
// real command client here instead of copying it.
if (window.location.protocol === 'http:') {
  (window as unknown as { korvaIpc: typeof ipcClient }).korvaIpc = ipcClient;
}
// Components not yet hosted by a screen, on a page of their own for the same automation.
const preview = window.location.protocol === 'http:' ? new URLSearchParams(window.location.search).get('preview') : null;

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ThemeProvider>
      <I18nProvider>
        {preview === 'offcut-rule-editor' ? (
          <OffcutRuleEditorPreview />
        ) : preview === 'foundations' ? (
          <FoundationsPreview />
        ) : (
          <AppRoot />
        )}
      </I18nProvider>
    </ThemeProvider>
  </StrictMode>,
);
