import { describe, expect, it } from 'vitest';
import {
  countDisclaimerAction,
  defaultDisclaimerSettings,
  evaluateDisclaimer,
  normalizeDisclaimerSettings,
  pickSpotlights,
  recordDisclaimerAcceptance,
  type DisclaimerSettings,
} from './disclaimerPolicy';

const DAY = 86_400_000;
const NOW = Date.UTC(2026, 5, 1);

const withRecord = (record: Partial<DisclaimerSettings['acceptancesByUser'][string]>, settings: Partial<DisclaimerSettings> = {}) =>
  normalizeDisclaimerSettings({
    ...defaultDisclaimerSettings(),
    ...settings,
    acceptancesByUser: {
      u1: { version: '1.0', acceptedAtIso: '', acceptedAtMs: NOW, epoch: 1, actionsSinceAccept: 0, ...record },
    },
  });

describe('evaluateDisclaimer', () => {
  it.each([
    ['no user', defaultDisclaimerSettings(), null, false, 'OK', 0],
    ['a new user', defaultDisclaimerSettings(), 'u2', true, 'INITIAL', 0],
    ['another version, one minute old', withRecord({ version: '0.9', acceptedAtMs: NOW - 60_000 }), 'u1', true, 'VERSION_CHANGED', 0],
    ['an older epoch before the day rule', withRecord({ acceptedAtMs: NOW - 40 * DAY }, { reminderEpoch: 2 }), 'u1', true, 'EPOCH_RESET', 40],
    ['13 days 23 hours', withRecord({ acceptedAtMs: NOW - 14 * DAY + 3_600_000 }), 'u1', false, 'OK', 13],
    ['exactly 14 days', withRecord({ acceptedAtMs: NOW - 14 * DAY }), 'u1', true, 'PERIODIC_DAYS', 14],
    ['14 operations at 7 days', withRecord({ actionsSinceAccept: 14 }, { reminderDays: 7 }), 'u1', false, 'OK', 0],
    ['15 operations at 7 days', withRecord({ actionsSinceAccept: 15 }, { reminderDays: 7 }), 'u1', true, 'PRODUCTION_COUNT', 0],
    ['40 operations at 30 days', withRecord({ actionsSinceAccept: 40 }, { reminderDays: 30 }), 'u1', true, 'PRODUCTION_COUNT', 0],
    ['24 operations at 14 days', withRecord({ actionsSinceAccept: 24 }), 'u1', false, 'OK', 0],
    ['an acceptance in the future', withRecord({ acceptedAtMs: NOW + 3 * DAY }), 'u1', false, 'OK', 0],
  ])('%s', (_, settings, user, required, reason, days) => {
    const evaluation = evaluateDisclaimer(settings, user, NOW);
    expect([evaluation.required, evaluation.reason, evaluation.daysElapsed]).toEqual([required, reason, days]);
  });

  it('carries the threshold and the record', () => {
    const settings = withRecord({ actionsSinceAccept: 3 }, { reminderDays: 30 });
    expect(evaluateDisclaimer(settings, 'u1', NOW)).toMatchObject({
      actionsElapsed: 3,
      actionThreshold: 40,
      lastRecord: settings.acceptancesByUser.u1,
    });
  });
});

describe('normalizeDisclaimerSettings', () => {
  it('reads the stored fields by their rules', () => {
    const settings = normalizeDisclaimerSettings({
      reminderDays: 10,
      reminderEpoch: 2.7,
      acceptancesByUser: {
        a: { version: '1.0', acceptedAtIso: 'x', acceptedAtMs: 5, spotlights: [0, 3, 9, 3.5], epoch: 1.9, actionsSinceAccept: -2 },
        b: { version: '1.0', acceptedAtIso: 'x', acceptedAtMs: 5, spotlights: [], userName: 7 },
        c: { version: 1, acceptedAtIso: 'x', acceptedAtMs: 5 },
        d: { version: '1.0', acceptedAtIso: 'x', acceptedAtMs: Number.NaN },
        '': { version: '1.0', acceptedAtIso: 'x', acceptedAtMs: 5 },
        e: 'not an object',
        f: { version: '1.0', acceptedAtIso: 'x', acceptedAtMs: 1, spotlights: [7, 6, 5, 4] },
      },
    });
    expect(settings.reminderDays).toBe(14);
    expect(settings.reminderEpoch).toBe(2);
    expect(Object.keys(settings.acceptancesByUser)).toEqual(['a', 'b', 'f']);
    expect(settings.acceptancesByUser.a).toMatchObject({ spotlights: [3], epoch: 1, actionsSinceAccept: 0, userName: '' });
    expect(settings.acceptancesByUser.b.spotlights).toEqual([1, 5]);
    expect(settings.acceptancesByUser.f.spotlights).toEqual([7, 6, 5]);
    expect(normalizeDisclaimerSettings(null)).toEqual(defaultDisclaimerSettings());
    expect(normalizeDisclaimerSettings({ reminderEpoch: 0.5 }).reminderEpoch).toBe(1);
  });
});

describe('acceptances and counted operations', () => {
  it('records an acceptance without touching the old record', () => {
    const before = withRecord({ actionsSinceAccept: 9 }, { reminderEpoch: 3 });
    const at = new Date(NOW);
    const after = recordDisclaimerAcceptance(before, { userId: 'u1', userName: 'Ayşe', spotlights: [2, 6], at });
    expect(after.acceptancesByUser.u1).toEqual({
      version: '1.0',
      acceptedAtIso: at.toISOString(),
      acceptedAtMs: NOW,
      userName: 'Ayşe',
      spotlights: [2, 6],
      epoch: 3,
      actionsSinceAccept: 0,
    });
    expect(before.acceptancesByUser.u1.actionsSinceAccept).toBe(9);
  });

  it('counts only for a user with a record', () => {
    const settings = withRecord({});
    expect(countDisclaimerAction(settings, 'u1').acceptancesByUser.u1.actionsSinceAccept).toBe(1);
    expect(countDisclaimerAction(settings, 'nobody')).toBe(settings);
    expect(countDisclaimerAction(settings, null)).toBe(settings);
    expect(settings.acceptancesByUser.u1.actionsSinceAccept).toBe(0);
  });

  it('picks two different spotlights in ascending order, avoiding what it can', () => {
    for (let i = 0; i < 50; i++) {
      const [a, b] = pickSpotlights([1, 2]);
      expect(a).toBeLessThan(b);
      expect([a, b].some((id) => id < 3)).toBe(false);
      const [c, d] = pickSpotlights([1, 2, 3, 4, 5, 6]);
      expect(c).toBeLessThan(d);
    }
    const seen = new Set<number>();
    for (let i = 0; i < 200; i++) pickSpotlights([1, 2, 3, 4, 5, 6]).forEach((id) => seen.add(id));
    expect(seen.size).toBe(7);
  });
});
