// The disclaimer bookkeeping of the active user: whether the gate must show, the count of
// guarded actions and the acceptance with its audit entry.
import { useCallback, useMemo } from 'react';
import {
  DISCLAIMER_VERSION,
  countDisclaimerAction,
  evaluateDisclaimer,
  recordDisclaimerAcceptance,
} from '../disclaimer/disclaimerPolicy';
import type { Translate } from '../i18n/translate.ts';
import type { AuditAction, UserRow } from '../ipc/records.ts';
import type { useAppSettings } from './useAppSettings';
import type { useDialogs } from './useDialogs';

interface DisclaimerDeps {
  t: Translate;
  appSettings: ReturnType<typeof useAppSettings>;
  dialogs: ReturnType<typeof useDialogs>;
  activeUserId: string | null;
  activeUserRef: { current: UserRow | null };
  audit: (action: AuditAction, targetId: string | null, targetName: string | null, summary: string) => unknown;
}

export function useDisclaimer({ t, appSettings, dialogs, activeUserId, activeUserRef, audit }: DisclaimerDeps) {
  const evaluation = useMemo(
    () => evaluateDisclaimer(appSettings.settings.disclaimer, activeUserId),
    [appSettings.settings.disclaimer, activeUserId],
  );
  const disclaimer = {
    required: evaluation.required,
    evaluation,
    lastAcceptance: evaluation.lastRecord,
  };
  const recordGuardedAction = useCallback(() => {
    const user = activeUserRef.current;
    if (!user) return;
    const current = appSettings.settingsRef.current;
    appSettings.updateAppSettings({ ...current, disclaimer: countDisclaimerAction(current.disclaimer, user.id) });
  }, [appSettings]);
  const acceptDisclaimer = useCallback(
    (spotlights: number[]) => {
      const user = activeUserRef.current;
      if (!user) return;
      const current = appSettings.settingsRef.current;
      appSettings.updateAppSettings({
        ...current,
        disclaimer: recordDisclaimerAcceptance(current.disclaimer, { userId: user.id, userName: user.name, spotlights }),
      });
      audit(
        'DISCLAIMER_ACCEPTED',
        user.id,
        user.name,
        t('disclaimer.auditAcceptedDetail', { version: DISCLAIMER_VERSION, spotlights: spotlights.join(', #') }),
      );
      dialogs.patch({ disclaimerByUser: false });
    },
    [appSettings, audit, t, dialogs],
  );

  return { disclaimer, recordGuardedAction, acceptDisclaimer };
}
