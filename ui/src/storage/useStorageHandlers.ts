// The storage dialog's actions: each calls its back-end command, keeps the status it answers and
// reloads or applies the document the station now works on. Failures reach the dialog unchanged.
import { useMemo, useRef } from 'react';
import { removeLocalCopy, seedMaterials } from '../workspace/localStore';
import { openWorkspaceDocument, sealWorkspaceDocument } from '../workspace/containerCodec';
import { documentJsonText } from '../workspace/documentJson.ts';
import { mergeDocuments, stateToDocument } from '../workspace/workspaceModel';
import { starterRoles } from '../rbac/rbacModel.ts';
import { DEFAULT_MACHINE_LABEL, type KavDbDocument } from '../ipc/records.ts';
import type { Translate } from '../i18n/translate.ts';
import { downloadBytesFile, ipcClient } from '../ipc/ipcClient';
import type { StorageStatus } from '../ipc/contract';

interface StorageHandlerDeps {
  t: Translate;
  storageStatusRef: { current: StorageStatus | null };
  setStorageStatus: (status: StorageStatus) => void;
  revisionRef: { current: number };
  buildDocument: (revision: number) => KavDbDocument;
  applyLoadedDocument: (document: KavDbDocument, skipNextSave?: boolean, mode?: string) => void;
  skipNextSave: () => void;
  reloadVault: (force: boolean) => Promise<void>;
  setStatusMessage: (text: string | null) => void;
  closeStorageDialog: () => void;
  // Signs the user out and closes every work tab: the document that follows is another database's.
  leaveWorkspace: () => void;
}

const revisionOf = (document: KavDbDocument | null | undefined) => Number(document?.meta?.revision ?? 0);

export function exportFileName(nowMs: number = Date.now()): string {
  return `workshop-db-${new Date(nowMs).toISOString().slice(0, 10)}.kavdb`;
}

// The document an import gives: merged with the current one, or the file's own one; either way
// above both revisions, so the store takes it as the newest.
export function importedDocument(current: KavDbDocument, imported: KavDbDocument, mode: 'merge' | 'replace', nowMs = Date.now()): KavDbDocument {
  if (mode === 'merge') return mergeDocuments(current, imported, nowMs);
  const revision = Math.max(revisionOf(current), revisionOf(imported)) + 1;
  return { ...imported, meta: { ...imported.meta, revision, updated_at_ms: nowMs } };
}

export function useStorageHandlers(deps: StorageHandlerDeps) {
  const depsRef = useRef(deps);
  depsRef.current = deps;

  return useMemo(() => {
    const d = () => depsRef.current;
    const keep = (status: StorageStatus) => {
      d().setStorageStatus(status);
      return status;
    };

    return {
      onReloadFromDisk: () => d().reloadVault(true),

      onExportVaultFile: () => {
        const bytes = sealWorkspaceDocument(d().buildDocument(d().revisionRef.current));
        downloadBytesFile(exportFileName(), bytes, 'application/octet-stream');
      },

      onImportVaultFile: async (file: File, mode: 'merge' | 'replace') => {
        const imported = openWorkspaceDocument(new Uint8Array(await file.arrayBuffer()));
        const result = importedDocument(d().buildDocument(d().revisionRef.current), imported, mode);
        d().applyLoadedDocument(result, false);
        const answer = await ipcClient.saveWorkspaceVault(documentJsonText(result), null);
        keep(answer.status);
        if (answer.document) d().applyLoadedDocument(answer.document, true, answer.status?.mode);
      },

      onConnectCustomPath: async (path: string) => {
        const seed = d().buildDocument(d().revisionRef.current + 1);
        keep(await ipcClient.setCustomVaultPath(path, seed));
        await d().reloadVault(true);
      },

      onResetDefaultStorage: async () => {
        const seed = d().buildDocument(d().revisionRef.current + 1);
        keep(await ipcClient.setCustomVaultPath(null, seed));
        await d().reloadVault(false);
      },

      onSetMachineLabel: async (name: string) => keep(await ipcClient.setMachineLabel(name)),

      onStartLanHost: async (port: number, regeneratePin = false) => {
        const seed = d().buildDocument(d().revisionRef.current);
        keep(await ipcClient.startLanHostServer({ port, regeneratePin, seedDocument: seed }));
        await d().reloadVault(true);
      },

      onStopLanHost: async () => keep(await ipcClient.stopLanHostServer()),

      onDeleteKeptAside: async (path: string) => keep(await ipcClient.deleteKeptAside(path)),

      // The vault as the apply left it is taken as a poll's newer document would be.
      onApplyKeptAside: async (path: string) => {
        const answer = await ipcClient.applyKeptAside(path);
        keep(answer.status);
        if (answer.document) d().applyLoadedDocument(answer.document, true, answer.status?.mode);
        return answer;
      },

      // The vault that does not open is kept aside by the back end; the backup's document is taken
      // as a load's.
      onOpenNewestBackup: async () => {
        const loaded = await ipcClient.openNewestBackup();
        if (!loaded) return;
        keep(loaded.status);
        if (loaded.document) d().applyLoadedDocument(loaded.document, true, loaded.status?.mode);
      },

      onConnectLanClient: async (address: string, pin: string) => {
        const answer = await ipcClient.connectLanClient(address, pin);
        keep(answer.status);
        d().closeStorageDialog();
        d().leaveWorkspace();
        if (answer.document) d().applyLoadedDocument(answer.document, true, answer.status?.mode);
        const migrated = answer.migrated_offline_count ?? 0;
        if (migrated > 0) d().setStatusMessage(d().t('lanGuard.migratedSuccessToast', { count: migrated }));
      },

      onDisconnectLanClient: async () => {
        const status = keep(await ipcClient.disconnectLanClient());
        d().leaveWorkspace();
        // A local copy that cannot be removed is overwritten by the next load.
        removeLocalCopy();
        d().skipNextSave();
        // A load that fails leaves the vault alone: a seed saved now would be written over a
        // vault that only could not be read. The sign-out and the closed tabs stay.
        const loaded = await ipcClient.loadWorkspaceVault();
        if (loaded?.document) {
          keep(loaded.status);
          d().applyLoadedDocument(loaded.document, true, loaded.status?.mode);
          return;
        }
        if (loaded) keep(loaded.status);
        const now = Date.now();
        const fresh = stateToDocument(
          {
            dbId: `db-local-${now}`,
            revision: 1,
            updatedAtMs: now,
            updatedBy: (loaded?.status ?? status)?.machine_label || DEFAULT_MACHINE_LABEL,
            activeMaterialId: null,
            authEnabled: true,
            stockTree: seedMaterials(d().t),
            savedRuns: [],
            draftAreas: [],
            stockLedger: [],
            customers: [],
            roles: starterRoles(d().t, now),
            users: [],
            auditLog: [],
          },
          now,
        );
        d().applyLoadedDocument(fresh, true, (loaded?.status ?? status)?.mode);
        const saved = await ipcClient.saveWorkspaceVault(documentJsonText(fresh), null);
        keep(saved.status);
      },
    };
  }, []);
}
