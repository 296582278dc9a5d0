import { useDismiss } from '../kit/useDismiss';
import { useMemo, useRef, useState } from 'react';
import { statusDotClass } from '../rbac/rbacModel.ts';
import { IdentityPopover } from './IdentityPopover';
import { OutputsMenu } from './OutputsMenu';
import { PlanView } from './PlanView';
import { planLock, type ProjectTab } from './projectTab';
import { AreaEditor } from '../areas/AreaEditor.tsx';
import { OffcutPanel } from '../result/OffcutPanel.tsx';
import { CutListTable } from '../result/CutListTable.tsx';
import { KpiPanel } from '../solver/KpiPanel.tsx';
import { OptimizationDrawer } from '../solver/OptimizationDrawer.tsx';
import { EMPTY_STATE_GROUPS, PLAN_VIEW_GROUPS, PROJECT_WORKSPACE_GROUPS, pickGroups, type RootGroups } from './rootGroups';
import { jumpToPanelInArea, jumpToPanelInSheet, panelTemplateMap, selectedTemplate, workspaceView } from './projectWorkspaceModel';

const STEP_DOT = {
  setup: 'bg-topic-stock',
  plan: 'bg-topic-solver',
  list: 'bg-topic-output',
};
const STEP_LINE = {
  setup: 'border-topic-stock',
  plan: 'border-topic-solver',
  list: 'border-topic-output',
};

type EmptyStateGroups = RootGroups<typeof EMPTY_STATE_GROUPS>;
// The groups of the root's state the workspace of a project tab reads.
type ProjectWorkspaceGroups = RootGroups<typeof PROJECT_WORKSPACE_GROUPS>;

export function ProjectWorkspace({ root, tab }: { root: ProjectWorkspaceGroups; tab: ProjectTab }) {
  const { t, session, derived, dialogs, run, tabs } = root;
  const { flags, perms } = session;
  const view = workspaceView(tab);
  const result = tab.result;
  const toolRow = useRef<HTMLDivElement>(null);
  const mainArea = useRef<HTMLDivElement>(null);
  const templateMap = useMemo(() => panelTemplateMap(result), [result]);
  const running = run.runningTabId !== null;
  const shownError = run.errorTabId === null || run.errorTabId === tab.tabId ? run.error : null;
  const runAllowed = flags.canOptimize && derived.primarySheet !== null && tab.areas.length > 0 && !running;
  const edit = (e: Parameters<typeof tabs.editTab>[1]) => tabs.editTab(tab.tabId, e);
  const update = (change: (t: ProjectTab) => ProjectTab) => tabs.updateProjectTab(tab.tabId, change);
  const { identityPopover, outputsMenu } = dialogs.dialogs;
  // A saved job whose stock was taken, or that is being cut, is re-planned only when the person says so.
  const lock = planLock(derived.savedRecord);
  const [askReplan, setAskReplan] = useState(false);
  const optimize = () => {
    if (lock && !askReplan) setAskReplan(true);
    else {
      setAskReplan(false);
      root.handlers.runActiveProject();
    }
  };

  // The popover and the menu close on a press outside them and on Escape.
  useDismiss(
    identityPopover || outputsMenu,
    (target) => !!(target as Element | null)?.closest('[data-popover]'),
    () => dialogs.patch({ identityPopover: false, outputsMenu: false }),
  );

  const jumpSheet = (panelId: string) => {
    update((current) => jumpToPanelInSheet(current, panelId));
    mainArea.current?.scrollTo({ top: 0, behavior: 'smooth' });
  };
  const jumpArea = (panelId: string) => {
    update((current) => jumpToPanelInArea(current, panelId));
    mainArea.current?.scrollTo({ top: 0, behavior: 'smooth' });
  };
  const toPlan = () => edit({ kind: 'showPlan' });

  const notice = run.noticeIn(tab.tabId);
  const kpiProps = {
    running: run.runningTabId === tab.tabId,
    cancelling: run.cancelling,
    elapsedMs: run.elapsedMs,
    detectedThreads: root.runFigures.detectedThreads,
    progress: run.progress,
    engineInfo: root.backend.engineInfo,
    error: shownError,
    lastSyncMsg: notice.text,
    hasUndoSnapshot: notice.undo,
    effectivePrimarySheet: derived.effectivePrimarySheet,
    preRunOffcutCount: run.preRunOffcutCount,
    showPrices: flags.showPrices,
    offcutRule: derived.offcutRule,
    offcutKeepQtyById: tab.offcutKeepQtyById,
    offcutsPanelOpen: dialogs.dialogs.offcutPanel,
    onToggleOffcutsPanel: () => dialogs.patch({ offcutPanel: !dialogs.dialogs.offcutPanel }),
    onCancelOptimize: root.handlers.cancelActiveRun,
    onOpenLogs: root.openLogs,
    onUndoTreeSync: root.handlers.onUndoTreeSync,
    onDismissSyncMsg: () => run.setStatusMessage(null),
  };

  const steps = [
    { id: 'setup' as const, label: t('projects.stepSetup', { count: tab.areas.length }), disabled: false, go: () => edit({ kind: 'view', value: { subTab: 'areas' } }) },
    { id: 'plan' as const, label: t('projects.stepDiagrams'), disabled: false, go: toPlan },
    {
      id: 'list' as const,
      label: t('projects.stepList', { count: result?.panels.length ?? 0 }),
      disabled: !result,
      go: () => edit({ kind: 'view', value: { subTab: 'optimize', activeResultTab: 'table' } }),
    },
  ];

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div ref={toolRow} className="flex flex-wrap items-center gap-x-3 gap-y-1.5 border-b border-subtle bg-surface px-3 py-1.5">
        <div className="relative" data-popover="identity">
          <button
            type="button"
            aria-expanded={identityPopover}
            onClick={() => dialogs.patch({ identityPopover: !identityPopover })}
            className="flex h-8 max-w-[22rem] items-center gap-1.5 rounded-md border border-subtle px-2 text-sm hover:bg-elevated"
          >
            <span className={`h-2 w-2 shrink-0 rounded-full ${statusDotClass(tab.status)}`} />
            <span className="max-w-[12rem] shrink-0 truncate font-semibold">{tab.projectName.trim() || t('tabs.untitledProject')}</span>
            <span className="shrink-0 text-ink-muted">·</span>
            <span className="shrink-0 text-xs text-ink-secondary">{t(`status.${tab.status}`)}</span>
            {flags.showCustomers && tab.customerName && <span className="min-w-0 truncate text-xs text-ink-secondary" title={tab.customerName.slice(0, 300)}>· 👤 {tab.customerName}</span>}
          </button>
          {identityPopover && (
            <IdentityPopover
              t={t}
              tab={tab}
              savedRecord={derived.savedRecord}
              customers={root.records.customers}
              perms={perms}
              canWriteProjects={flags.canWriteProjects}
              showCustomers={flags.showCustomers}
              quickCustomer={dialogs.dialogs.quickCustomer}
              onQuickCustomer={(quickCustomer) => dialogs.patch({ quickCustomer })}
              onCreateCustomer={(name) => {
                const customer = root.handlers.onAddCustomer(name);
                if (customer) edit({ kind: 'customer', id: customer.id, name: customer.name });
              }}
              onProjectName={(value) => edit({ kind: 'projectName', value })}
              onCustomer={(id, name) => edit({ kind: 'customer', id, name })}
              onChangeStatus={(record, status) => root.handlers.onChangeStatus(record, status)}
              onClose={() => dialogs.patch({ identityPopover: false })}
            />
          )}
        </div>
        <div role="tablist" data-tour="workflow-steps" className="flex min-w-0 flex-wrap items-center gap-1">
          {steps.map((step) => (
            <button
              key={step.id}
              type="button"
              role="tab"
              aria-selected={view === step.id}
              disabled={step.disabled}
              onClick={step.go}
              className={`flex h-8 items-center gap-1.5 border-b-2 px-2 text-xs font-medium disabled:opacity-40 ${
                view === step.id ? `${STEP_LINE[step.id]} text-ink` : 'border-transparent text-ink-secondary hover:text-ink'
              }`}
            >
              <span className={`h-2 w-2 rounded-full ${STEP_DOT[step.id]}`} aria-hidden="true" />
              {step.label}
            </button>
          ))}
        </div>
        <div className="ms-auto flex items-center gap-2">
          {flags.canOptimize && (
            <button
              type="button"
              disabled={!runAllowed || !root.handlers.runActiveProject}
              onClick={optimize}
              className="flex h-8 items-center gap-1.5 rounded-md bg-gold px-3 text-xs font-semibold text-gold-on hover:bg-gold-hover disabled:opacity-50"
            >
              {run.runningTabId === tab.tabId ? (
                <>
                  <span className="h-3 w-3 animate-spin rounded-full border-2 border-current border-t-transparent" aria-hidden="true" />
                  {t('header.optimizing')}
                </>
              ) : (
                <>⚡ {t('header.optimize')}</>
              )}
            </button>
          )}
          {result && flags.canCommitStock && (
            <button type="button" onClick={() => dialogs.patch({ saveJob: true })} className="flex h-8 items-center gap-1.5 rounded-md border border-subtle px-2.5 text-xs font-medium hover:bg-elevated">
              {tab.currentResultSynced && <span className="h-2 w-2 rounded-full bg-status-success" aria-hidden="true" />}
              {t('projects.saveNow')}
            </button>
          )}
          {result && flags.canExport && (
            <OutputsMenu
              t={t}
              open={outputsMenu}
              onToggle={() => dialogs.patch({ outputsMenu: !outputsMenu })}
              onClose={() => dialogs.patch({ outputsMenu: false })}
              labelCount={root.labelData.labelCount}
              exporting={run.exporting}
              hasSelectedTemplate={selectedTemplate(tab) !== null}
              actions={{
                onPrintPreview: () => dialogs.patch({ reportPreview: { open: true, kind: 'SUMMARY' } }),
                onFullReportPdf: root.handlers.exportFullReportPdf,
                onLabels: () => dialogs.patch({ labels: true }),
                onCutSheetsJpg: root.handlers.exportCutSheetsJpg,
                onAssemblyJpg: root.handlers.exportAssemblyJpg,
                onDxf: () => dialogs.patch({ dxfMode: 'all_cut' }),
              }}
            />
          )}
        </div>
      </div>
      {askReplan && lock && (
        <div role="alertdialog" aria-labelledby="replan-title" className="flex flex-wrap items-center gap-2 border-b border-status-warning bg-status-warning-bg px-3 py-2 text-xs text-ink" data-testid="replan-confirm">
          <div className="min-w-0 flex-1">
            <p id="replan-title" className="font-semibold">
              {t('projects.replanTitle', { name: derived.savedRecord?.name ?? tab.projectName })}
            </p>
            <p>{lock === 'stock' ? t('projects.replanStock') : t('projects.replanStatus', { status: t(`status.${derived.savedRecord?.status ?? tab.status}`) })}</p>
            <p>{t('projects.replanHow')}</p>
          </div>
          <button type="button" className="h-8 rounded-md border border-subtle bg-surface px-3 font-medium" onClick={() => setAskReplan(false)}>
            {t('common.cancel')}
          </button>
          <button type="button" className="h-8 rounded-md bg-gold px-3 font-semibold text-gold-on hover:bg-gold-hover" disabled={!runAllowed} onClick={optimize} data-testid="replan-go">
            ⚡ {t('projects.replanGo')}
          </button>
        </div>
      )}
      <div ref={mainArea} className="min-h-0 flex-1 overflow-y-auto bg-canvas">
        {view === 'setup' ? (
          <div className="mx-auto flex max-w-[1600px] flex-col gap-3 p-3">
            {(running || shownError || notice.text) && <KpiPanel {...kpiProps} result={null} />}
            {!flags.canWriteProjects && (
              <p className="rounded-md border border-status-warning bg-status-warning-bg px-3 py-2 text-xs text-status-warning">{t('projects.readOnlyHint')}</p>
            )}
            <OptimizationDrawer
              layout="setup"
              stockTree={root.records.stockTree}
              activeMaterialId={tab.activeMaterialId}
              activeMaterial={derived.activeMaterial}
              selectedPlateIds={tab.selectedPlateIds}
              activeOffcutsCount={derived.offcutCount}
              trimSummaryText={derived.trimSummaryText}
              applyEdgeTrim={tab.applyEdgeTrim}
              useOffcuts={tab.useOffcuts}
              isOffcutOnlyMode={derived.isOffcutOnlyMode}
              areas={tab.areas}
              totalAreasNetM2={derived.netAreaM2}
              narrowPlankCap={derived.narrowPlankCap}
              cuttingMode={tab.cuttingMode}
              strategyProfile={tab.strategyProfile}
              allowNotchedPanels={tab.allowNotchedPanels}
              stockUsageOrder={tab.stockUsageOrder}
              courseAlignment={tab.courseAlignment}
              autoTuneSolver={tab.autoTuneSolver}
              maxTimeMs={tab.maxTimeMs}
              seedInput={tab.seedInput}
              result={result}
              currentResultSynced={tab.currentResultSynced}
              detectedThreads={root.runFigures.detectedThreads}
              recommendedTimeMs={root.runFigures.recommendedTimeMs}
              maxPlusParallelWaves={root.runFigures.maxPlusParallelWaves}
              hasUndoSnapshot={notice.undo}
              onSaveNow={() => dialogs.patch({ saveJob: true })}
              canWriteProject={flags.canWriteProjects}
              canCommitStock={flags.canCommitStock}
              canOpenStockShortcut={perms.modules.includes('stock')}
              onOpenAreasSubTab={() => edit({ kind: 'view', value: { subTab: 'areas' } })}
              onOpenStockShortcut={(id: string | null) => root.navigation.openStockTab(id)}
              onSelectMaterial={(id: string | null) => tabs.selectMaterial(tab.tabId, id)}
              onTogglePlateSelected={(id: string) => tabs.togglePlate(tab.tabId, id)}
              onChangeApplyEdgeTrim={(value: boolean) => edit({ kind: 'applyEdgeTrim', value })}
              onChangeUseOffcuts={(value: boolean) => edit({ kind: 'useOffcuts', value })}
              onChangeAreas={(value) => edit({ kind: 'areas', value })}
              onChangeCuttingMode={(value) => edit({ kind: 'cuttingMode', value })}
              onChangeStrategyProfile={(value) => edit({ kind: 'strategyProfile', value })}
              onChangeAllowNotchedPanels={(value: boolean) => edit({ kind: 'allowNotchedPanels', value })}
              onChangeStockUsageOrder={(value) => edit({ kind: 'stockUsageOrder', value })}
              onChangeCourseAlignment={(value) => edit({ kind: 'courseAlignment', value })}
              onChangeAutoTuneSolver={(value: boolean) => edit({ kind: 'autoTuneSolver', value })}
              onChangeMaxTimeMs={(value: number) => edit({ kind: 'maxTimeMs', value })}
              onChangeSeedInput={(value: string) => edit({ kind: 'seedInput', value })}
              onClearResult={() => edit({ kind: 'clearResult' })}
              onUndoTreeSync={root.handlers.onUndoTreeSync}
            />
            <AreaEditor areas={tab.areas} onChangeAreas={(value) => edit({ kind: 'areaEditor', value })} onGoOptimize={toPlan} />
          </div>
        ) : (
          <div className="flex flex-col gap-3 p-3">
            <div data-tour="kpi-grid">
              <KpiPanel
                {...kpiProps}
                result={result}
                rightControls={
                  view !== 'list' && derived.primarySheet && tab.areas.length > 0 ? (
                    <div role="group" className="flex rounded-md border border-subtle text-2xs">
                      {(['sheet', 'area'] as const).map((kind) => (
                        <button
                          key={kind}
                          type="button"
                          aria-pressed={tab.activeResultTab === kind}
                          onClick={() => edit({ kind: 'view', value: { activeResultTab: kind } })}
                          className={`px-2 py-1 ${tab.activeResultTab === kind ? 'bg-elevated font-semibold' : 'text-ink-secondary'}`}
                        >
                          {t(kind === 'sheet' ? 'main.tabCutSheet' : 'main.tabAssemblyMap')}
                        </button>
                      ))}
                    </div>
                  ) : undefined
                }
              />
            </div>
            {result && dialogs.dialogs.offcutPanel && (
              <OffcutPanel
                result={result}
                effectivePrimarySheet={derived.effectivePrimarySheet}
                offcutRule={derived.offcutRule}
                isMaterialCustomRule={derived.isMaterialCustomRule}
                offcutKeepQtyById={tab.offcutKeepQtyById}
                onChangeKeepQtyMap={(map) => edit({ kind: 'offcutKeepQty', value: map })}
                onJumpToTemplate={(index) => edit({ kind: 'view', value: { activeResultTab: 'sheet', selectedTemplateIdx: index } })}
                onOpenOffcutRulesSettings={() => dialogs.patch({ settingsOffcuts: true })}
                onClose={() => dialogs.patch({ offcutPanel: false })}
              />
            )}
            {!derived.primarySheet || tab.areas.length === 0 ? (
              <EmptyState root={pickGroups(root, EMPTY_STATE_GROUPS)} tab={tab} />
            ) : view === 'list' && result ? (
              <div data-tour="parts-table" className="rounded-lg border border-subtle border-s-4 border-s-topic-output bg-surface">
                <CutListTable
                  panels={result.panels}
                  selectedPanelId={tab.selectedPanelId}
                  onSelectPanel={(id: string | null) => edit({ kind: 'view', value: { selectedPanelId: id } })}
                  panelTemplateMap={templateMap}
                  mountCodesByPanelId={root.labelData.mountCodesByPanelId}
                  onJumpToPanelInSheet={jumpSheet}
                  onJumpToPanelInArea={jumpArea}
                />
              </div>
            ) : (
              <PlanView root={pickGroups(root, PLAN_VIEW_GROUPS)} tab={tab} templateMap={templateMap} onJumpSheet={jumpSheet} onJumpArea={jumpArea} />
            )}
          </div>
        )}
      </div>
    </div>
  );
}

function EmptyState({ root, tab }: { root: EmptyStateGroups; tab: ProjectTab }) {
  const { t } = root;
  return (
    <div className="mx-auto mt-6 flex max-w-xl flex-col items-center gap-3 rounded-lg border border-dashed border-strong bg-surface p-6 text-center">
      <h3 className="text-sm font-semibold">{t(root.derived.primarySheet ? 'main.emptyTitleNoAreas' : 'main.emptyTitleNoSheet')}</h3>
      <p className="text-xs text-ink-secondary">
        {t('main.emptyBodyPrefix')}
        <strong>{t('nav.stock')}</strong>
        {t('main.emptyBodyMid')}
        <strong>{t('header.tabAreas')}</strong>
        {t('main.emptyBodySuffix')}
      </p>
      {root.session.flags.canWriteProjects && (
        <button
          type="button"
          onClick={() => root.tabs.editTab(tab.tabId, { kind: 'view', value: { subTab: 'areas' } })}
          className="rounded-md bg-gold px-3 py-1.5 text-xs font-semibold text-gold-on"
        >
          {t('projects.stepSetup', { count: tab.areas.length })}
        </button>
      )}
    </div>
  );
}
