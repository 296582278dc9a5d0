import { useState } from 'react';
import { useI18n } from '../i18n';
import { AppearanceSwitch } from '../theme/AppearanceSwitch';
import { OffcutRuleEditor } from './OffcutRuleEditor';
import { defaultOffcutRule, type OffcutRule } from './resultModel';

// The editor on its own page, reached only through the loopback transport, for browser tests
// until its screens (settings, stock tree) host it: the rule as stored is shown beside it.
export function OffcutRuleEditorPreview() {
  const { t, allPacks, activePack, setPreference } = useI18n();
  const [rule, setRule] = useState<OffcutRule>(defaultOffcutRule());
  const [compact, setCompact] = useState(false);
  return (
    <div className="flex min-h-screen flex-col gap-3 bg-canvas p-4 text-ink">
      <header className="flex flex-wrap items-center gap-3">
        <h1 className="font-display text-base font-semibold">{t('offcutRules.secTitle')}</h1>
        <span className="flex-1" />
        <select
          aria-label="language"
          className="rounded border border-subtle bg-surface px-2 py-1 text-sm"
          value={activePack.code}
          onChange={(event) => setPreference(event.target.value)}
        >
          {allPacks.map((pack) => (
            <option key={pack.code} value={pack.code}>
              {pack.nativeName}
            </option>
          ))}
        </select>
        <label className="flex items-center gap-1 text-xs">
          <input type="checkbox" checked={compact} onChange={(event) => setCompact(event.target.checked)} data-testid="preview-compact" />
          compact
        </label>
        <AppearanceSwitch compact />
      </header>
      <p className="text-xs text-ink-secondary">{t('offcutRules.secDesc')}</p>
      <OffcutRuleEditor rule={rule} onChange={setRule} compact={compact} />
      <pre className="whitespace-pre-wrap break-all font-mono text-xs text-ink-muted" dir="ltr" data-testid="preview-stored-rule">
        {JSON.stringify(rule)}
      </pre>
    </div>
  );
}
