import { useI18n } from '../i18n/i18nContext.ts';
import type { CutAxis, LayDirection } from '../ipc/engineRecords';
import { lockedLayDirection } from './areaEditorModel';
import { input } from './areaFields.ts';

const LAYS: LayDirection[] = ['AUTO', 'HORIZONTAL', 'VERTICAL'];
const LAY_KEYS: Record<LayDirection, string> = { AUTO: 'sidebar.dirAuto', HORIZONTAL: 'sidebar.dirHoriz', VERTICAL: 'sidebar.dirVert' };

export function LaySelect(props: { value: LayDirection; spacing: number | null; axis: CutAxis; onChange: (v: LayDirection) => void; label: string }) {
  const { t } = useI18n();
  const lockedLay = lockedLayDirection(props.spacing, props.axis);
  return (
    <select aria-label={props.label} className={input} value={props.value} onChange={(e) => props.onChange(e.target.value as LayDirection)}>
      {LAYS.map((l) => (
        <option key={l} value={l} disabled={l === lockedLay} title={l === lockedLay ? t('areas.dirLockTitle') : undefined}>
          {t(LAY_KEYS[l])}
        </option>
      ))}
    </select>
  );
}
