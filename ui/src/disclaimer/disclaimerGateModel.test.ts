import { describe, expect, it } from 'vitest';
import { evaluateDisclaimer, recordDisclaimerAcceptance, defaultDisclaimerSettings, type DisclaimerEvaluation } from './disclaimerPolicy.ts';
import {
  canAccept,
  drivingClause,
  formatAcceptedAt,
  gateSubtitle,
  gateTitleKey,
  openGate,
  shuffleGate,
  tickGate,
  type GateState,
} from './disclaimerGateModel.ts';

// A random source that answers the given indices in turn, then 0.
const sequence = (...values: number[]) => {
  let i = 0;
  return (n: number) => Math.min(n - 1, values[i++] ?? 0);
};

const DAY = 86_400_000;
const evaluation = (over: Partial<DisclaimerEvaluation> = {}): DisclaimerEvaluation => ({
  required: true,
  reason: 'INITIAL',
  daysElapsed: 0,
  actionsElapsed: 0,
  actionThreshold: 25,
  lastRecord: null,
  ...over,
});

describe('opening, countdown and pledges', () => {
  it('opens a gate with both pledges clear and a 3 s countdown, 1 s when voluntary', () => {
    const gate = openGate('gate', evaluation(), sequence(0, 0, 1));
    expect(gate).toEqual({ spotlights: [1, 2], drivingIndex: 1, firstPledge: false, generalPledge: false, countdown: 3 });
    expect(openGate('voluntary', evaluation({ required: false, reason: 'OK' }), sequence()).countdown).toBe(1);
    expect(drivingClause(gate).pledgeKey).toBe('disclaimer.clause2Pledge');
  });

  it('avoids the clauses of the last acceptance', () => {
    const settings = recordDisclaimerAcceptance(defaultDisclaimerSettings(), { userId: 'u', userName: 'Ayla', spotlights: [2, 6] });
    const ev = evaluateDisclaimer(settings, 'u');
    for (const values of [[0, 0], [4, 3], [2, 1], [3, 0]]) {
      const [a, b] = openGate('voluntary', ev, sequence(...values)).spotlights;
      expect([1, 3, 4, 5, 7]).toContain(a);
      expect([1, 3, 4, 5, 7]).toContain(b);
      expect(a).toBeLessThan(b);
    }
  });

  it('keeps accepting shut through the countdown and until both pledges are ticked', () => {
    let gate: GateState = openGate('gate', evaluation(), sequence());
    const steps: [string, (g: GateState) => GateState, boolean][] = [
      ['both ticked at 3 s', (g) => ({ ...g, firstPledge: true, generalPledge: true }), false],
      ['2 s', tickGate, false],
      ['1 s', tickGate, false],
      ['0 s', tickGate, true],
      ['stays at 0', tickGate, true],
      ['first pledge cleared', (g) => ({ ...g, firstPledge: false }), false],
    ];
    for (const [, step, open] of steps) {
      gate = step(gate);
      expect(canAccept(gate)).toBe(open);
    }
    expect(gate.countdown).toBe(0);
  });

  it('shuffling clears only the first pledge and picks a pair apart from the current one', () => {
    const gate = { ...openGate('gate', evaluation(), sequence(0, 0, 0)), firstPledge: true, generalPledge: true, countdown: 0 };
    const next = shuffleGate(gate, sequence(0, 0, 1));
    expect(next.spotlights).toEqual([3, 4]);
    expect(next).toMatchObject({ firstPledge: false, generalPledge: true, drivingIndex: 1 });
    expect(drivingClause(next).id).toBe(4);
  });
});

describe('title and subtitle', () => {
  it.each([
    ['voluntary, not required', 'voluntary', evaluation({ required: false, reason: 'OK' }), 'disclaimer.modalTitleView'],
    ['initial', 'gate', evaluation(), 'disclaimer.modalTitleInitial'],
    ['days', 'gate', evaluation({ reason: 'PERIODIC_DAYS' }), 'disclaimer.modalTitleReminder'],
    ['epoch', 'gate', evaluation({ reason: 'EPOCH_RESET' }), 'disclaimer.modalTitleReminder'],
    ['voluntary while required', 'voluntary', evaluation({ reason: 'PRODUCTION_COUNT' }), 'disclaimer.modalTitleReminder'],
  ] as const)('%s', (_, mode, ev, key) => {
    expect(gateTitleKey(mode, ev)).toBe(key);
  });

  it.each([
    [evaluation({ reason: 'PERIODIC_DAYS', daysElapsed: 20 }), { key: 'disclaimer.subtitleReminderDays', params: { days: 20 } }],
    [evaluation({ reason: 'PERIODIC_DAYS', daysElapsed: 0 }), { key: 'disclaimer.subtitleReminderDays', params: { days: 1 } }],
    [evaluation({ reason: 'PRODUCTION_COUNT', actionsElapsed: 25 }), { key: 'disclaimer.subtitleReminderActions', params: { count: 25 } }],
    [evaluation({ reason: 'VERSION_CHANGED' }), { key: 'disclaimer.subtitleReminderReset' }],
    [evaluation(), { key: 'disclaimer.subtitleInitial' }],
  ])('subtitle %#', (ev, expected) => {
    expect(gateSubtitle(ev)).toEqual(expected);
  });

  it('a reminder after 20 days of a 14-day policy names 20 days', () => {
    const settings = recordDisclaimerAcceptance(defaultDisclaimerSettings(), { userId: 'u', userName: 'A', spotlights: [1, 5], at: new Date(0) });
    const ev = evaluateDisclaimer(settings, 'u', 20 * DAY + 5);
    expect(gateTitleKey('gate', ev)).toBe('disclaimer.modalTitleReminder');
    expect(gateSubtitle(ev).params).toEqual({ days: 20 });
  });

  it('formats the acceptance date, falling back to the stored text', () => {
    expect(formatAcceptedAt(Date.UTC(2026, 2, 1, 8, 5), '2026-03-01T08:05:00.000Z', 'en-GB')).toMatch(/01\/03\/2026/);
    expect(formatAcceptedAt(Number.NaN, '2026-03-01T08:05:00.000Z', 'en')).toBe('2026-03-01 08:05');
  });
});
