import type { Translate } from '../i18n/translate.ts';
import type { ProjectTab } from './projectTab';
import type { StorageStatus } from '../ipc/contract';
import { saveIndicator } from './projectWorkspaceModel';

const TONE: Record<string, string> = { muted: 'text-ink-muted', warning: 'text-status-warning', success: 'text-status-success' };

export function ProjectsTabBarEnd(props: {
  t: Translate;
  activeTab: ProjectTab | null;
  manualSaving: boolean;
  savedFlash: boolean;
  storageStatus: StorageStatus | null;
  canWriteProjects: boolean;
  onSave: () => void;
  onNewProject: () => void;
}) {
  const { t, activeTab } = props;
  const indicator = saveIndicator(activeTab, props.manualSaving, props.storageStatus);
  return (
    <div className="flex shrink-0 items-center gap-2 ps-2">
      {indicator && (
        <span className={`hidden items-center text-2xs sm:flex ${TONE[indicator.tone]}`} data-testid="save-state">
          <span>{indicator.sign.trim()}</span>
          <span className="ms-1 hidden xl:inline">{t(indicator.key)}</span>
        </span>
      )}
      {activeTab && props.canWriteProjects && (
        <button
          type="button"
          title={t('tabs.manualSaveTooltip')}
          disabled={props.manualSaving}
          onClick={props.onSave}
          className={`flex h-7 items-center gap-1 rounded-md border px-2 text-xs font-medium disabled:opacity-60 ${
            props.savedFlash
              ? 'border-status-success bg-status-success-bg text-status-success'
              : activeTab.dirty
                ? 'border-gold bg-gold-tint text-gold-text'
                : 'border-subtle text-ink-secondary hover:text-ink'
          }`}
        >
          {props.manualSaving ? (
            <>
              <span className="h-3 w-3 animate-spin rounded-full border-2 border-current border-t-transparent" aria-hidden="true" />
              {t('tabs.saving')}
            </>
          ) : props.savedFlash ? (
            <>✓ {t('tabs.manualSavedDone')}</>
          ) : (
            <>
              <span aria-hidden="true">💾</span>
              {t('tabs.manualSaveBtn')}
            </>
          )}
        </button>
      )}
      {props.canWriteProjects && (
        <button
          type="button"
          data-action="new-project"
          onClick={props.onNewProject}
          className={`flex h-7 items-center whitespace-nowrap rounded-md px-2.5 text-xs font-semibold ${
            activeTab ? 'border border-subtle text-ink-secondary hover:text-ink' : 'bg-gold text-gold-on hover:bg-gold-hover'
          }`}
        >
          {t('tabs.newProject')}
        </button>
      )}
    </div>
  );
}
