import { useEffect, useState } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { fixedNumber } from '../i18n/percentText.ts';
import type { TargetArea } from '../ipc/engineRecords';
import { clampAllVoids, fittedVoids, toEditorArea, totalNetAreaM2, voidFitText, type EditorArea } from './areaEditorModel';
import { small } from './areaFields.ts';
import { AreaList } from './AreaList.tsx';
import { QuickAddForm } from './QuickAddForm.tsx';
import { RoomSurveyWizard } from './RoomSurveyWizard';
import { useAreaRowActions } from './useAreaRowActions.ts';
import { useEditorAreas } from './useEditorAreas.ts';
import { VoidsPanel } from './VoidsPanel.tsx';

interface AreaEditorProps {
  areas: readonly TargetArea[];
  onChangeAreas: (areas: TargetArea[]) => void;
  onGoOptimize: () => void;
}

export function AreaEditor(props: AreaEditorProps) {
  const { t, activePack } = useI18n();
  const areas = useEditorAreas(props.areas);
  const [selected, setSelected] = useState(0);
  const [selectedVoid, setSelectedVoid] = useState(0);
  // What was changed to make voids fit their area, said once where the person is looking.
  const [fitNotice, setFitNotice] = useState<string | null>(null);
  const [surveyOpen, setSurveyOpen] = useState(false);

  // Selections are pulled back into range when their lists shrink.
  const sel = Math.min(selected, Math.max(0, areas.length - 1));
  const area = areas[sel] ?? null;
  const vSel = area ? Math.min(selectedVoid, Math.max(0, area.voids.length - 1)) : 0;
  useEffect(() => {
    if (sel !== selected) setSelected(sel);
    if (vSel !== selectedVoid) setSelectedVoid(vSel);
  }, [sel, selected, vSel, selectedVoid]);

  const publish = (next: EditorArea[]) => props.onChangeAreas(next);
  const patchArea = (i: number, change: (a: EditorArea) => EditorArea) => publish(areas.map((a, j) => (j === i ? change(a) : a)));
  // A new area goes last and is selected.
  const append = (added: EditorArea) => {
    publish([...areas, added]);
    setSelected(areas.length);
    setSelectedVoid(0);
  };

  const backToOptimize = () => {
    const fitted = clampAllVoids(areas);
    if (fitted.changed) publish(fitted.areas);
    setFitNotice(voidFitText(fittedVoids(areas, fitted.areas), t));
    props.onGoOptimize();
  };

  const pick = (i: number) => {
    if (i !== sel) setSelectedVoid(0);
    setSelected(i);
  };
  const rowActions = useAreaRowActions({ areas, selected: sel, publish, patchArea, pick, setSelected, setFitNotice, t });

  const net = totalNetAreaM2(areas);

  return (
    <section className="flex flex-col gap-3" data-tour="target-areas" data-testid="area-editor">
      <header className="flex flex-wrap items-center gap-2">
        <div className="min-w-0 flex-1">
          <h2 className="text-sm font-semibold" data-testid="areas-title">
            {t(areas.length === 1 ? 'areas.titleOne' : 'areas.title', { count: areas.length, area: fixedNumber(activePack.bcp47, net, 2) })}
          </h2>
          <p className="text-2xs text-ink-secondary">{t('areas.subtitle')}</p>
        </div>
        <button type="button" className={small} data-tour="survey-wizard-btn" onClick={() => setSurveyOpen(true)}>
          {t('survey.openBtn')}
        </button>
        {areas.length > 0 && (
          <button type="button" className="rounded-md bg-gold px-3 py-1.5 text-xs font-semibold text-gold-on hover:bg-gold-hover" onClick={backToOptimize}>
            {t('areas.backToOpt')}
          </button>
        )}
      </header>

      <QuickAddForm count={areas.length} onAdd={append} />
      {fitNotice && (
        <p role="status" className="flex items-start gap-2 rounded-md border border-status-warning bg-status-warning-bg px-3 py-2 text-xs text-status-warning" data-testid="void-fit-notice">
          <span className="min-w-0 flex-1">{fitNotice}</span>
          <button type="button" className="shrink-0 px-1" aria-label={t('common.close')} onClick={() => setFitNotice(null)}>
            ✕
          </button>
        </p>
      )}

      <div className="grid gap-3 2xl:grid-cols-[minmax(0,3fr)_minmax(0,2fr)]">
        <AreaList areas={areas} selected={sel} actions={rowActions} onOpenSurvey={() => setSurveyOpen(true)} />
        <VoidsPanel area={area} selectedVoid={vSel} onSelectVoid={setSelectedVoid} onPatchArea={(change) => patchArea(sel, change)} />
      </div>

      <RoomSurveyWizard open={surveyOpen} onClose={() => setSurveyOpen(false)} onConfirmArea={(a) => append(toEditorArea(a))} />
    </section>
  );
}
