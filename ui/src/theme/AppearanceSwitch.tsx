import { MoonIcon } from './MoonIcon';
import { SunIcon } from './SunIcon';
import { UI_SCALE_OPTIONS, themeLabelsFor, type Theme } from './theme';
import { useTheme } from './useTheme';

const GROUP = 'inline-flex items-center gap-0.5 rounded border border-subtle bg-canvas p-0.5';
const ACTIVE_RING = 'shadow-[inset_0_0_0_1px_var(--border-strong)]';

export function AppearanceSwitch({ compact = false, languageCode }: { compact?: boolean; languageCode?: string }) {
  const { theme, setTheme, uiScale, setUiScale } = useTheme();
  const labels = themeLabelsFor(languageCode ?? document.documentElement.lang ?? 'en');
  const height = compact ? 'h-7' : 'h-8';

  const themeButton = (value: Theme, label: string, icon: React.ReactNode) => {
    const active = theme === value;
    const activeLook = value === 'light' ? 'bg-surface' : 'bg-elevated';
    return (
      <button
        type="button"
        title={label}
        aria-pressed={active}
        onClick={() => setTheme(value)}
        className={`inline-flex h-full items-center gap-1 rounded-sm px-2 text-xs transition-colors ${
          active ? `${activeLook} font-bold text-ink ${ACTIVE_RING}` : 'font-medium text-ink-secondary hover:text-ink'
        }`}
      >
        {icon}
        <span className={compact ? 'hidden md:inline' : undefined}>{label}</span>
      </button>
    );
  };

  return (
    <div className="inline-flex shrink-0 items-center gap-1.5">
      <div role="group" aria-label={`${labels.light} / ${labels.dark}`} className={`${GROUP} ${height}`}>
        {themeButton('light', labels.light, <SunIcon />)}
        {themeButton('dark', labels.dark, <MoonIcon />)}
      </div>
      <div role="group" aria-label={labels.textSize} title={labels.textSize} className={`${GROUP} ${height}`}>
        {UI_SCALE_OPTIONS.map((option) => {
          const active = uiScale === option.value;
          return (
            <button
              key={option.value}
              type="button"
              aria-pressed={active}
              onClick={() => setUiScale(option.value)}
              className={`inline-flex h-full items-center rounded-sm px-2 font-mono text-xs transition-colors ${
                active ? `bg-elevated font-extrabold text-ink ${ACTIVE_RING}` : 'font-medium text-ink-secondary hover:text-ink'
              }`}
            >
              <bdi dir="ltr">{option.label}</bdi>
            </button>
          );
        })}
      </div>
    </div>
  );
}
