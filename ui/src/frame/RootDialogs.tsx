import { LanguagePacksDialog } from '../i18n/LanguagePacksDialog.tsx';
import type { LabelRecord } from '../labels/labelData';
import { saveJobDefaultName } from './routing';
import { DisclaimerGate } from '../disclaimer/DisclaimerGate.tsx';
import { AboutDialog } from './AboutDialog.tsx';
import { GuidedTour } from './GuidedTour.tsx';
import { LogsDialog } from './LogsDialog.tsx';
import { StorageDialog } from '../storage/StorageDialog';
import { SaveJobDialog } from '../jobs/SaveJobDialog.tsx';
import { LabelsDialog } from '../labels/LabelsDialog.tsx';
import { DxfExportDialog } from '../report/DxfExportDialog.tsx';
import { ExportDestinationDialog } from '../report/ExportDestinationDialog.tsx';
import { ReportPreviewDialog } from '../report/ReportPreviewDialog.tsx';
import { SettingsDialog } from '../settings/SettingsDialog.tsx';
import { UpdaterDialog } from '../settings/UpdaterDialog.tsx';
import { LANGUAGE_AND_LOGS_GROUPS, ROOT_DIALOG_GROUPS, pickGroups, type RootGroups } from './rootGroups';
import { selectedTemplate } from './projectWorkspaceModel';

// The labels are built only once the dialog opens.
const NO_LABELS: LabelRecord[] = [];

// The two dialogs the system page opens as well.
// The groups of the root's state the language and logs dialogs read.
type LanguageAndLogsGroups = RootGroups<typeof LANGUAGE_AND_LOGS_GROUPS>;

export function LanguageAndLogsDialogs({ root }: { root: LanguageAndLogsGroups }) {
  const { dialogs, backend } = root;
  return (
    <>
      <LanguagePacksDialog open={dialogs.dialogs.languagePacks} onClose={() => dialogs.patch({ languagePacks: false })} />
      <LogsDialog
        open={dialogs.dialogs.logs}
        engineInfo={backend.engineInfo}
        logs={backend.logs}
        onRefresh={() => void backend.refreshDiagnostics()}
        onClear={root.clearLogs}
        onClose={() => dialogs.patch({ logs: false })}
      />
    </>
  );
}

// The dialogs above the main layout, in their drawing order.
// The groups of the root's state the dialogs over the main layout read.
type RootDialogGroups = RootGroups<typeof ROOT_DIALOG_GROUPS>;

export function RootDialogs({ root }: { root: RootDialogGroups }) {
  const { t, dialogs, tabs, derived, session, backend, run, records } = root;
  const d = dialogs.dialogs;
  const tab = tabs.activeTab;
  const result = tab?.result ?? null;
  const sheet = derived.effectivePrimarySheet ?? derived.primarySheet;
  const customerName = session.flags.showCustomers ? (tab?.customerName ?? null) : null;
  const blockingGate = Boolean(d.exportDestination || d.dxfMode || d.saveJob || d.reportPreview.open || d.labels || d.languagePacks);
  const gateRequired = root.disclaimer.required;
  const tourHidden = d.reportPreview.open || d.labels || d.about.open || d.storage;

  return (
    <>
      {tab && (
        <SaveJobDialog
          open={d.saveJob}
          defaultName={saveJobDefaultName(tab, derived.savedRecord, derived.activeMaterial, t)}
          materialName={derived.activeMaterial?.name ?? ''}
          activeMaterial={derived.activeMaterial}
          existingRecord={derived.savedRecord}
          currentTemplates={result?.templates ?? []}
          usedOffcutsCount={result?.used_offcuts_count ?? 0}
          generatedOffcuts={result?.generated_offcuts ?? []}
          alreadySynced={tab.currentResultSynced}
          offcutRule={derived.offcutRule}
          initialKeepQtyById={tab.offcutKeepQtyById}
          onClose={() => dialogs.patch({ saveJob: false })}
          onConfirmSave={root.handlers.onConfirmSave}
        />
      )}
      <SettingsDialog
        open={d.settingsOffcuts}
        inline={false}
        initialTab="offcuts"
        {...root.settingsDialogProps}
        onClose={() => dialogs.patch({ settingsOffcuts: false })}
      />
      {tab && (
        <LabelsDialog
          open={d.labels}
          result={result}
          sheet={sheet}
          labels={d.labels ? root.labelData.labels : NO_LABELS}
          materialName={derived.activeMaterial?.name ?? ''}
          projectName={tab.projectName}
          appSettings={root.settings.settings}
          onUpdateAppSettings={root.settings.updateAppSettings}
          onSaveExportBytes={root.handlers.onSaveExportBytes}
          onClose={() => dialogs.patch({ labels: false })}
        />
      )}
      {tab && (
        <ReportPreviewDialog
          open={d.reportPreview.open}
          initialKind={d.reportPreview.kind}
          result={result}
          sheet={sheet}
          areas={tab.areas}
          projectName={tab.projectName}
          materialName={derived.activeMaterial?.name ?? ''}
          customerName={customerName}
          company={root.settings.settings.company}
          offcutRule={derived.offcutRule}
          onSavePdfBytes={root.handlers.onSaveExportBytes}
          onClose={() => dialogs.patch({ reportPreview: { open: false, kind: d.reportPreview.kind } })}
        />
      )}
      <UpdaterDialog
        open={d.updater}
        updateInfo={backend.updateResult}
        installing={backend.updateInstalling}
        progress={backend.updateProgress}
        error={backend.updateError}
        onInstall={() => void backend.installUpdate()}
        onClose={() => !backend.updateInstalling && dialogs.patch({ updater: false })}
      />
      <AboutDialog
        open={d.about.open}
        engineInfo={backend.engineInfo}
        initialTab={d.about.tab}
        lastAcceptance={root.disclaimer.lastAcceptance}
        userName={session.activeUser?.name ?? null}
        roleName={session.activeRole?.name ?? null}
        onStartTour={root.startTour}
        onClose={() => dialogs.patch({ about: { open: false, tab: d.about.tab } })}
      />
      <ExportDestinationDialog
        open={d.exportDestination !== null}
        title={d.exportDestination?.title}
        mode={d.exportDestination?.mode}
        defaultName={d.exportDestination?.defaultName}
        initialDir={root.exportInitialDir}
        onCancel={() => dialogs.patch({ exportDestination: null })}
        onConfirm={(choice) => root.handlers.onConfirmExportDestination(choice.directory, choice.targetName, choice.dontAskAgain)}
      />
      {result && derived.effectivePrimarySheet && (
        <DxfExportDialog
          open={d.dxfMode !== null}
          templates={result.templates}
          sheet={derived.effectivePrimarySheet}
          activeTemplateIndex={tab ? Math.max(0, result.templates.indexOf(selectedTemplate(tab)!)) : 0}
          initialMode={d.dxfMode}
          exporting={run.exporting}
          onCancel={() => !run.exporting && dialogs.patch({ dxfMode: null })}
          onOpenDisclaimer={() => root.openAbout('disclaimer')}
          onConfirm={(templates, options) => void root.handlers.exportDxfFiles(templates, options)}
        />
      )}
      <StorageDialog
        open={d.storage}
        storageStatus={backend.storageStatus}
        lastSavedAt={root.workspace.lastVaultSavedAt}
        stockLedger={records.stockLedger}
        onClose={() => dialogs.patch({ storage: false })}
        {...root.storageHandlers}
      />
      <LanguageAndLogsDialogs root={pickGroups(root, LANGUAGE_AND_LOGS_GROUPS)} />
      {session.activeUser && (d.disclaimerByUser || (gateRequired && !blockingGate)) && (
        <DisclaimerGate
          open
          mode={gateRequired ? 'gate' : 'voluntary'}
          evaluation={root.disclaimer.evaluation}
          userName={session.activeUser.name}
          roleName={session.activeRole?.name ?? '-'}
          onAccept={root.acceptDisclaimer}
          onSwitchUser={() => root.switchUser('Disclaimer gate switch user')}
          onOpenLanguage={() => dialogs.patch({ languagePacks: true })}
          onClose={() => dialogs.patch({ disclaimerByUser: false })}
        />
      )}
      <GuidedTour
        open={d.tour.open && !tourHidden}
        steps={root.tourSteps}
        stepIndex={d.tour.step}
        onChangeStep={root.changeTourStep}
        onClose={root.closeTour}
      />
    </>
  );
}
