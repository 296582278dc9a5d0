import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './frame/AppRoot';
import { takeLaunchFromAddress } from './ipc/bridge';
import { ipcClient } from './ipc/ipcClient';
import { I18nProvider } from './i18n/I18nProvider.tsx';
import { ThemeProvider } from './theme/ThemeProvider';
import './theme/index.css';
import { openLocalCopyAhead } from './workspace/localStore';

takeLaunchFromAddress();

// Served by the loopback transport, the page is driven by browser automation: it reaches the
// real command client here instead of copying it.
if (window.location.protocol === 'http:') {
  (window as unknown as { korvaIpc: typeof ipcClient }).korvaIpc = ipcClient;
}

// The stored copy is opened in a few short tasks before the first screen asks for it.
void openLocalCopyAhead().finally(() =>
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <ThemeProvider>
        <I18nProvider>
          <AppRoot />
        </I18nProvider>
      </ThemeProvider>
    </StrictMode>,
  ),
);
