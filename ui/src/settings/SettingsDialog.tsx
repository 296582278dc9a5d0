import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { AcceptanceBadge } from '../disclaimer/DisclaimerClauseView';
import { REMINDER_DAY_CHOICES } from '../disclaimer/disclaimerPolicy';
import { DIALOG_BUTTON, DialogFrame, DialogTabs } from '../kit/DialogFrame.tsx';
import { ipcClient } from '../ipc/ipcClient';
import type { BrowseListing, StorageStatus } from '../ipc/contract';
import { useI18n } from '../i18n/i18nContext.ts';
import { OffcutRuleEditor } from '../result/OffcutRuleEditor';
import { AppearanceSwitch } from '../theme/AppearanceSwitch';
import { EXPORT_CATEGORIES, LOGO_ACCEPT, defaultExportRules, importLogoFile, type AppSettings, type ExportCategory } from './appSettings';
import {
  FALLBACK_APP_VERSION,
  SETTINGS_TAB_KEYS,
  availableVersion,
  categoryLabelKey,
  clearFolder,
  pickerStart,
  pinFolder,
  reminderDaysOf,
  ruleMode,
  settingsTabs,
  shownSettingsTab,
  storageBadge,
  updateChannelOf,
  updateStatusLine,
  type FolderTarget,
  type SettingsTab,
  type Tone,
  type UpdateCheck,
} from './settingsDialogModel';
import { errorMessage } from '../ipc/commandError';

export interface SettingsDialogProps {
  open: boolean;
  inline?: boolean;
  initialTab?: SettingsTab;
  canManageSystem?: boolean;
  settings: AppSettings;
  storageStatus: StorageStatus | null;
  errorLogCount: number;
  appVersion: string;
  updateCheckResult: UpdateCheck | null;
  updateChecking: boolean;
  activeUserId: string | null;
  onUpdateSettings: (settings: AppSettings) => void;
  onOpenLanguage?: () => void;
  onOpenStorageSync?: () => void;
  onOpenLogs?: () => void;
  onOpenAbout?: () => void;
  onOpenDisclaimerView?: () => void;
  onOpenDisclaimerReconfirm?: () => void;
  onCheckForUpdates?: () => void;
  onOpenUpdateModal?: () => void;
  onClose: () => void;
}

const CARD = 'rounded-md border border-subtle bg-elevated p-3';
const INPUT = 'h-8 w-full min-w-0 rounded border border-subtle bg-canvas px-2 text-sm text-ink';
const DOT: Record<Tone, string> = {
  success: 'bg-status-success',
  warning: 'bg-status-warning',
  danger: 'bg-status-danger',
  muted: 'bg-[var(--text-muted)]',
};

export function SettingsDialog(props: SettingsDialogProps) {
  if (!props.open) return null;
  return <SettingsBody {...props} />;
}

function Section({ title, desc, children, testId }: { title: string; desc?: string; children?: ReactNode; testId?: string }) {
  return (
    <section className={CARD} data-testid={testId}>
      <h3 className="text-sm font-bold text-ink">{title}</h3>
      {desc && <p className="mt-1 text-xs text-ink-secondary">{desc}</p>}
      {children && <div className="mt-3 flex flex-col gap-2">{children}</div>}
    </section>
  );
}

// Mounted only while open, so closing drops the picker, the logo error and the notice.
function SettingsBody(props: SettingsDialogProps) {
  const { t } = useI18n();
  const { inline = false, initialTab = 'general', canManageSystem = true, settings, onUpdateSettings, onClose } = props;
  const [tab, setTab] = useState<SettingsTab>(() => shownSettingsTab(initialTab, canManageSystem));
  useEffect(() => setTab(shownSettingsTab(initialTab, canManageSystem)), [initialTab, canManageSystem]);

  const title = t('settingsModal.modalTitle');
  const tabs = (
    <DialogTabs
      tabs={settingsTabs(canManageSystem).map((id) => ({ id, label: t(SETTINGS_TAB_KEYS[id]) }))}
      active={tab}
      onSelect={setTab}
    />
  );
  const body = (
    <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto px-5 py-4" data-settings-tab={tab}>
      {tab === 'general' && <GeneralTab {...props} inline={inline} canManageSystem={canManageSystem} />}
      {tab === 'offcuts' && (
        <>
          <Section title={t('offcutRules.secTitle')} desc={t('offcutRules.secDesc')}>
            {Object.keys(settings.materialOffcutRules).length > 0 && (
              <span className="self-start rounded-full border border-subtle bg-surface px-2 py-0.5 text-xs font-semibold text-ink-secondary">
                {t('offcutRules.materialOverridesCount', { count: Object.keys(settings.materialOffcutRules).length })}
              </span>
            )}
          </Section>
          <OffcutRuleEditor
            rule={settings.offcutRule}
            readOnly={!canManageSystem}
            onChange={(offcutRule) => onUpdateSettings({ ...settings, offcutRule })}
          />
        </>
      )}
      {tab === 'company' && <CompanyTab settings={settings} onUpdateSettings={onUpdateSettings} />}
      {tab === 'paths' && <PathsTab settings={settings} onUpdateSettings={onUpdateSettings} />}
    </div>
  );

  if (inline) {
    return <InlinePanel title={title} subtitle={t('settingsModal.modalSubtitle')} tabs={tabs} body={body} />;
  }
  return (
    <DialogFrame
      title={title}
      subtitle={t('settingsModal.modalSubtitle')}
      closeLabel={`✕ ${t('common.close')}`}
      onClose={onClose}
      widthClass="max-w-4xl"
      escapeCloses={false}
      footer={
        <button type="button" onClick={onClose} className={DIALOG_BUTTON} data-testid="settings-close">
          {t('common.close')}
        </button>
      }
    >
      {tabs}
      {body}
    </DialogFrame>
  );
}

function InlinePanel({ title, subtitle, tabs, body }: { title: string; subtitle: string; tabs: ReactNode; body: ReactNode }) {
  const titleId = useId();
  return (
    <section
      data-tour="settings-module"
      aria-labelledby={titleId}
      className="mx-auto flex w-full max-w-6xl flex-col overflow-hidden rounded-lg border border-strong bg-surface text-ink"
    >
      <header className="border-b border-subtle px-5 py-4">
        <h2 id={titleId} className="font-display text-base font-bold">
          {title}
        </h2>
        <p className="mt-1 text-xs text-ink-muted">{subtitle}</p>
      </header>
      {tabs}
      {body}
    </section>
  );
}

function GeneralTab(props: SettingsDialogProps & { inline: boolean; canManageSystem: boolean }) {
  const { t, activePack } = useI18n();
  const { settings, onUpdateSettings, canManageSystem, inline, onClose } = props;
  const [epochRaised, setEpochRaised] = useState(false);
  // Opening another dialog closes the modal form first; the page form stays under it.
  const opener = (action?: () => void) =>
    action &&
    (() => {
      if (!inline) onClose();
      action();
    });
  const button = (label: string, action: (() => void) | undefined, testId?: string, disabled = false) =>
    action && (
      <button type="button" onClick={action} disabled={disabled} className={DIALOG_BUTTON} data-testid={testId}>
        {label}
      </button>
    );

  const storage = storageBadge(props.storageStatus);
  const vaultPath = props.storageStatus?.active_vault_path ?? '';
  const latest = availableVersion(props.updateCheckResult);
  const statusLine = updateStatusLine(props.updateChecking, props.updateCheckResult);
  const record = props.activeUserId ? (settings.disclaimer.acceptancesByUser[props.activeUserId] ?? null) : null;

  return (
    <>
      <Section title={t('settingsModal.appearanceSecTitle')} desc={t('settingsModal.appearanceSecDesc')}>
        <AppearanceSwitch languageCode={activePack.code} />
      </Section>

      <Section title={t('settingsModal.languageSecTitle')}>
        <div className="flex flex-wrap items-center gap-3">
          <span className="text-sm font-semibold" data-testid="settings-language">
            {`${activePack.nativeName} (${activePack.code.toUpperCase()})`}
          </span>
          {button(t('settingsModal.changeLanguageBtn'), opener(props.onOpenLanguage), 'settings-open-language')}
        </div>
      </Section>

      {canManageSystem && (
        <section className="flex flex-col gap-2" data-testid="settings-system">
          <h3 className="text-sm font-bold text-ink">{t('settingsModal.systemSecTitle')}</h3>
          <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
            <div className={`${CARD} flex min-w-0 flex-col gap-2`}>
              <h4 className="text-xs font-bold text-ink-secondary">{t('settingsModal.dbCardTitle')}</h4>
              <p className="flex items-center gap-2 text-sm font-semibold" data-testid="settings-storage">
                <span className={`h-2 w-2 shrink-0 rounded-full ${DOT[storage.tone]}`} data-tone={storage.tone} aria-hidden="true" />
                {t(storage.key, storage.params)}
              </p>
              {vaultPath && (
                <p className="truncate font-mono text-[11px] text-ink-muted" title={vaultPath} dir="ltr">
                  {vaultPath}
                </p>
              )}
              <div>{button(t('settingsModal.openStorageBtn'), opener(props.onOpenStorageSync), 'settings-open-storage')}</div>
            </div>
            <div className={`${CARD} flex min-w-0 flex-col gap-2`}>
              <h4 className="text-xs font-bold text-ink-secondary">{t('settingsModal.logsCardTitle')}</h4>
              {props.errorLogCount > 0 ? (
                <p className="flex items-center gap-2 text-sm font-semibold text-status-danger">
                  <span className="h-2 w-2 shrink-0 rounded-full bg-status-danger" aria-hidden="true" />
                  {t('header.logsWithErrors', { count: props.errorLogCount })}
                </p>
              ) : (
                <p className="text-sm font-semibold text-status-success">{t('settingsModal.logsClean')}</p>
              )}
              <div>{button(t('settingsModal.openLogsBtn'), opener(props.onOpenLogs), 'settings-open-logs')}</div>
            </div>
          </div>
        </section>
      )}

      {canManageSystem && (
        <Section title={t('updater.settingsSecTitle')} testId="settings-updates">
          <p className="text-xs text-ink-secondary">
            {t('updater.currentVersionLabel', { version: props.appVersion || FALLBACK_APP_VERSION })}
          </p>
          <div className="flex flex-wrap items-end gap-2">
            {latest && button(t('updater.viewAndInstallBtn', { version: latest }), opener(props.onOpenUpdateModal), 'settings-install-update')}
            {button(
              props.updateChecking ? t('updater.checkingBtn') : t('updater.checkNowBtn'),
              props.onCheckForUpdates,
              'settings-check-updates',
              props.updateChecking,
            )}
            <label className="flex flex-col gap-1 text-xs text-ink-secondary">
              {t('updater.channelLabel')}
              <select
                className={`${INPUT} w-auto`}
                data-testid="settings-update-channel"
                value={settings.updateChannel}
                onChange={(event) => onUpdateSettings({ ...settings, updateChannel: updateChannelOf(event.target.value) })}
              >
                <option value="stable">{t('updater.channelStableOption')}</option>
                <option value="beta">{t('updater.channelBetaOption')}</option>
              </select>
            </label>
          </div>
          <p className="text-xs text-ink-muted" data-testid="settings-update-status" role="status">
            {t(statusLine.key, statusLine.params)}
          </p>
        </Section>
      )}

      <Section title={t('disclaimer.settingsSecTitle')} desc={t('disclaimer.settingsSecDesc')} testId="settings-disclaimer">
        <div className="flex flex-wrap items-center gap-2">
          {button(t('disclaimer.openDisclaimerBtn'), opener(props.onOpenDisclaimerView), 'settings-view-statement')}
          {button(t('disclaimer.reconfirmNowBtn'), opener(props.onOpenDisclaimerReconfirm), 'settings-reconfirm')}
          {props.activeUserId && <AcceptanceBadge record={record} />}
        </div>
        {canManageSystem && (
          <div className="flex flex-wrap items-end gap-2">
            <label className="flex flex-col gap-1 text-xs text-ink-secondary">
              {t('disclaimer.reminderIntervalLabel')}
              <select
                className={`${INPUT} w-auto`}
                data-testid="settings-reminder-days"
                value={settings.disclaimer.reminderDays}
                onChange={(event) =>
                  onUpdateSettings({ ...settings, disclaimer: { ...settings.disclaimer, reminderDays: reminderDaysOf(event.target.value) } })
                }
              >
                {REMINDER_DAY_CHOICES.map((days) => (
                  <option key={days} value={days}>
                    {t(`disclaimer.interval${days}Days`)}
                  </option>
                ))}
              </select>
            </label>
            <button
              type="button"
              className={DIALOG_BUTTON}
              data-testid="settings-force-all"
              onClick={() => {
                onUpdateSettings({ ...settings, disclaimer: { ...settings.disclaimer, reminderEpoch: settings.disclaimer.reminderEpoch + 1 } });
                setEpochRaised(true);
              }}
            >
              {`↻ ${t('disclaimer.forceAllUsersBtn')}`}
            </button>
          </div>
        )}
        {epochRaised && (
          <p className="text-xs font-semibold text-status-success" role="status">
            {`✓ ${t('disclaimer.forceAllDoneNotice')}`}
          </p>
        )}
      </Section>

      <Section title={t('settingsModal.aboutSecTitle')} desc={t('settingsModal.aboutSecDesc')}>
        <div>{button(t('settingsModal.openAboutBtn'), opener(props.onOpenAbout), 'settings-open-about')}</div>
      </Section>
    </>
  );
}

function CompanyTab({ settings, onUpdateSettings }: Pick<SettingsDialogProps, 'settings' | 'onUpdateSettings'>) {
  const { t } = useI18n();
  const [logoError, setLogoError] = useState('');
  const fileRef = useRef<HTMLInputElement>(null);
  const company = settings.company;
  const setCompany = (changes: Partial<AppSettings['company']>) => onUpdateSettings({ ...settings, company: { ...company, ...changes } });
  // The logo is stored on the record current when the import ends, not the one it started on.
  const latest = useRef(settings);
  latest.current = settings;

  const chooseLogo = async (file: File | undefined) => {
    if (fileRef.current) fileRef.current.value = '';
    if (!file) return;
    setLogoError('');
    try {
      const logoDataUrl = await importLogoFile(file);
      onUpdateSettings({ ...latest.current, company: { ...latest.current.company, logoDataUrl } });
    } catch (error) {
      setLogoError(errorMessage(error));
    }
  };

  return (
    <Section title={t('settingsModal.companySecTitle')}>
      <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
        <div className="flex flex-col gap-3">
          <label className="flex flex-col gap-1 text-xs font-semibold text-ink-secondary">
            {t('settingsModal.companyName')}
            <input
              className={INPUT}
              data-testid="settings-company-name"
              placeholder={t('settingsModal.companyNamePh')}
              value={company.companyName}
              onChange={(event) => setCompany({ companyName: event.target.value })}
            />
          </label>
          <label className="flex flex-col gap-1 text-xs font-semibold text-ink-secondary">
            {t('settingsModal.companySub')}
            <input
              className={INPUT}
              data-testid="settings-company-subtitle"
              placeholder={t('settingsModal.companySubPh')}
              value={company.companySubtitle}
              onChange={(event) => setCompany({ companySubtitle: event.target.value })}
            />
          </label>
          <label className="flex items-center gap-2 text-sm text-ink">
            <input
              type="checkbox"
              data-testid="settings-default-barcode"
              checked={settings.defaultShowBarcode}
              onChange={(event) => onUpdateSettings({ ...settings, defaultShowBarcode: event.target.checked })}
            />
            {t('settingsModal.defaultBarcode')}
          </label>
        </div>
        <div className="flex flex-col gap-2">
          <span className="text-xs font-semibold text-ink-secondary">{t('settingsModal.companyLogo')}</span>
          {/* A logo is shown on white, as it prints; the empty box keeps the theme so its text reads. */}
          {company.logoDataUrl ? (
            <div className="flex h-20 items-center justify-center overflow-hidden rounded border border-subtle bg-white p-2">
              <img src={company.logoDataUrl} alt={company.companyName || 'Logo'} className="max-h-full max-w-full object-contain" data-testid="settings-logo" />
            </div>
          ) : (
            <div className="flex h-20 items-center justify-center rounded border border-dashed border-strong bg-canvas p-2 text-xs text-ink-muted">
              {t('settingsModal.noLogo')}
            </div>
          )}
          {logoError && (
            <p className="text-xs font-semibold text-status-danger" role="alert" data-testid="settings-logo-error">
              {logoError}
            </p>
          )}
          <div className="flex flex-wrap gap-2">
            <button type="button" className={DIALOG_BUTTON} onClick={() => fileRef.current?.click()}>
              {t('settingsModal.chooseLogo')}
            </button>
            {company.logoDataUrl && (
              <button type="button" className={DIALOG_BUTTON} onClick={() => setCompany({ logoDataUrl: null })}>
                {t('settingsModal.removeLogo')}
              </button>
            )}
          </div>
          <input
            ref={fileRef}
            type="file"
            accept={LOGO_ACCEPT}
            className="hidden"
            data-testid="settings-logo-input"
            onChange={(event) => void chooseLogo(event.target.files?.[0])}
          />
        </div>
      </div>
    </Section>
  );
}

function PathsTab({ settings, onUpdateSettings }: Pick<SettingsDialogProps, 'settings' | 'onUpdateSettings'>) {
  const { t } = useI18n();
  const [target, setTarget] = useState<FolderTarget | null>(null);
  const [listing, setListing] = useState<BrowseListing | null>(null);
  const rules = settings.exportRules;
  const setRules = (exportRules: AppSettings['exportRules']) => onUpdateSettings({ ...settings, exportRules });

  const browse = (dir: string | null) => ipcClient.listBrowseLocations(dir);
  const startPicker = async (next: FolderTarget) => {
    try {
      const found = await browse(pickerStart(rules, next));
      setTarget(next);
      setListing(found);
    } catch {
      // A folder that cannot be listed leaves the picker as it was.
    }
  };
  const navigate = async (dir: string) => {
    try {
      setListing(await browse(dir));
    } catch {
      // The previous listing stays.
    }
  };
  const closePicker = () => {
    setTarget(null);
    setListing(null);
  };

  return (
    <Section title={t('settingsModal.pathsSecTitle')} desc={t('settingsModal.pathsSecDesc')}>
      <div className="flex flex-wrap gap-2">
        <button type="button" className={DIALOG_BUTTON} data-testid="settings-apply-all" onClick={() => void startPicker('ALL')}>
          {t('settingsModal.applySameToAll')}
        </button>
        <button type="button" className={DIALOG_BUTTON} data-testid="settings-reset-paths" onClick={() => setRules(defaultExportRules())}>
          {t('settingsModal.resetPaths')}
        </button>
      </div>

      {target && listing && (
        <div className="flex flex-col gap-2 rounded border border-gold bg-surface p-3" data-testid="folder-picker">
          <p className="text-xs font-bold text-ink">
            {t('settingsModal.pickingFor', { target: target === 'ALL' ? t('settingsModal.allOutputs') : t(categoryLabelKey(target)) })}
          </p>
          <div className="flex flex-wrap gap-2">
            {listing.parent_dir && (
              <button type="button" className={DIALOG_BUTTON} onClick={() => void navigate(listing.parent_dir as string)}>
                {`↑ ${t('exportDest.upFolder')}`}
              </button>
            )}
            <button
              type="button"
              className={`${DIALOG_BUTTON} border-gold`}
              data-testid="folder-use"
              onClick={() => {
                setRules(pinFolder(rules, target, listing.current_dir));
                closePicker();
              }}
            >
              {t('settingsModal.useThisFolder')}
            </button>
            <button type="button" className={DIALOG_BUTTON} onClick={closePicker}>
              {t('common.cancel')}
            </button>
          </div>
          {listing.quick_locations.length > 0 && (
            <div className="flex flex-wrap gap-1">
              {listing.quick_locations.map((location) => (
                <button
                  key={location.path}
                  type="button"
                  className="rounded border border-subtle px-2 py-0.5 text-xs text-ink-secondary hover:border-gold hover:text-ink"
                  onClick={() => void navigate(location.path)}
                >
                  {location.label}
                </button>
              ))}
            </div>
          )}
          <p className="break-all font-mono text-xs text-ink" dir="ltr" data-testid="folder-current">
            {listing.current_dir}
          </p>
          <ul className="max-h-32 overflow-y-auto rounded border border-subtle">
            {listing.entries
              .filter((entry) => entry.is_dir)
              .map((entry) => (
                <li key={entry.path}>
                  <button
                    type="button"
                    className="flex w-full items-center gap-2 px-2 py-1 text-start text-xs text-ink hover:bg-elevated"
                    onClick={() => void navigate(entry.path)}
                  >
                    <span aria-hidden="true">📁</span>
                    <bdi>{entry.name}</bdi>
                  </button>
                </li>
              ))}
          </ul>
        </div>
      )}

      <div className="overflow-x-auto">
        <table className="w-full min-w-[40rem] text-xs" data-testid="export-rules">
          <thead className="text-ink-muted">
            <tr className="border-b border-subtle text-start">
              <th className="px-2 py-1.5 text-start font-semibold">{t('settingsModal.colCategory')}</th>
              <th className="px-2 py-1.5 text-start font-semibold">{t('settingsModal.colFolder')}</th>
              <th className="px-2 py-1.5 text-start font-semibold">{t('settingsModal.colMode')}</th>
              <th className="px-2 py-1.5 text-start font-semibold">{t('stock.colActions')}</th>
            </tr>
          </thead>
          <tbody>
            {EXPORT_CATEGORIES.map((category: ExportCategory) => {
              const rule = rules[category];
              const mode = ruleMode(rule);
              return (
                <tr key={category} data-category={category} className="border-b border-subtle align-middle">
                  <td className="px-2 py-1.5 font-semibold text-ink">{t(categoryLabelKey(category))}</td>
                  <td className="max-w-[16rem] px-2 py-1.5">
                    {rule.directory ? (
                      <span className="block truncate font-mono text-ink" title={rule.directory} dir="ltr">
                        {rule.directory}
                      </span>
                    ) : (
                      <span className="text-ink-muted">{t('settingsModal.notSetAsk')}</span>
                    )}
                  </td>
                  <td className="px-2 py-1.5">
                    <label className={`flex items-center gap-1.5 ${mode.disabled ? 'text-ink-muted' : 'text-ink'}`}>
                      <input
                        type="checkbox"
                        checked={mode.ticked}
                        disabled={mode.disabled}
                        onChange={(event) =>
                          setRules({ ...rules, [category]: { ...rule, dontAskAgain: event.target.checked } })
                        }
                      />
                      {mode.ticked ? t('settingsModal.modeFixed') : t('settingsModal.modeAsk')}
                    </label>
                  </td>
                  <td className="px-2 py-1.5">
                    <div className="flex flex-wrap gap-1">
                      <button type="button" className={DIALOG_BUTTON} onClick={() => void startPicker(category)}>
                        {t('settingsModal.chooseFolder')}
                      </button>
                      {rule.directory && (
                        <button type="button" className={DIALOG_BUTTON} onClick={() => setRules(clearFolder(rules, category))}>
                          {t('common.clear')}
                        </button>
                      )}
                    </div>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    </Section>
  );
}
