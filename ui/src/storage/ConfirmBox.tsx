import { DIALOG_BUTTON } from '../kit/DialogFrame.tsx';

export function ConfirmBox(props: { text: string; confirmLabel: string; cancelLabel: string; onConfirm: () => void; onCancel: () => void; testId: string }) {
  return (
    <div role="alertdialog" aria-label={props.confirmLabel} className="flex flex-col gap-2 rounded-md border border-status-danger bg-status-danger-bg p-3 text-xs text-status-danger" data-testid={props.testId}>
      <p>{props.text}</p>
      <div className="flex flex-wrap gap-2">
        <button type="button" className={`${DIALOG_BUTTON} border-status-danger text-status-danger`} onClick={props.onConfirm}>
          {props.confirmLabel}
        </button>
        <button type="button" className={DIALOG_BUTTON} onClick={props.onCancel}>
          {props.cancelLabel}
        </button>
      </div>
    </div>
  );
}
