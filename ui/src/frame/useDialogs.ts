import { useCallback, useState } from 'react';

export type AboutTab = 'about' | 'licenses' | 'disclaimer';

interface ExportDestinationRequest {
  category: string;
  title: string;
  mode: 'file' | 'folder';
  defaultName: string;
  bytes?: Uint8Array;
  files?: { fileName: string; bytes: Uint8Array }[];
  mediaType?: string;
}

interface DialogState {
  about: { open: boolean; tab: AboutTab };
  disclaimerByUser: boolean;
  reportPreview: { open: boolean; kind: string };
  exportDestination: ExportDestinationRequest | null;
  dxfMode: 'all_cut' | 'active_sheet' | null;
  saveJob: boolean;
  labels: boolean;
  storage: boolean;
  languagePacks: boolean;
  logs: boolean;
  updater: boolean;
  settingsOffcuts: boolean;
  tour: { open: boolean; step: number };
  outputsMenu: boolean;
  identityPopover: boolean;
  offcutPanel: boolean;
  quickCustomer: { open: boolean; text: string };
}

const CLOSED: DialogState = {
  about: { open: false, tab: 'about' },
  disclaimerByUser: false,
  reportPreview: { open: false, kind: 'FULL' },
  exportDestination: null,
  dxfMode: null,
  saveJob: false,
  labels: false,
  storage: false,
  languagePacks: false,
  logs: false,
  updater: false,
  settingsOffcuts: false,
  tour: { open: false, step: 0 },
  outputsMenu: false,
  identityPopover: false,
  offcutPanel: false,
  quickCustomer: { open: false, text: '' },
};

export function useDialogs() {
  const [dialogs, setDialogs] = useState<DialogState>(CLOSED);
  const patch = useCallback((changes: Partial<DialogState>) => setDialogs((d) => ({ ...d, ...changes })), []);
  const closeAll = useCallback(() => setDialogs(CLOSED), []);
  return { dialogs, patch, closeAll };
}
