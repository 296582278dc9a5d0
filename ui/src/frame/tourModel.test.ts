import { describe, expect, it } from 'vitest';
import { fullPermissions } from '../rbac/rbacModel';
import {
  CARD_FIRST_SIZE,
  TOUR_STEPS,
  findTourTarget,
  needsScroll,
  placeTourCard,
  planTourStep,
  spotlightBox,
  tourKeyStep,
  veilPath,
  visibleTourSteps,
  type Box,
} from './tourModel';

const box = (left: number, top: number, width: number, height: number): Box => ({ left, top, width, height });
const card = CARD_FIRST_SIZE;

describe('tour steps', () => {
  it('has sixteen steps anchored on data-tour attributes', () => {
    expect(TOUR_STEPS).toHaveLength(16);
    expect(TOUR_STEPS.every((s) => /^\[data-tour="[a-z-]+"\]$/.test(s.selector))).toBe(true);
    expect(TOUR_STEPS.map((s) => s.id).join(' ')).toBe(
      'tabs workflow solver areas survey sheet assembly parts stock warehouse customers users audit settings sync outputs',
    );
  });

  it.each([
    ['every right', fullPermissions, 16, 'tabs'],
    ['stock and warehouse only', { ...fullPermissions, modules: ['stock', 'warehouse'], actions: [] }, 3, 'stock'],
    ['projects only', { ...fullPermissions, modules: ['projects'], actions: [] }, 10, 'tabs'],
    ['nothing', { ...fullPermissions, modules: [], actions: [] }, 1, 'sync'],
    ['users right without the module', { ...fullPermissions, modules: [], actions: ['admin.users_roles'] }, 2, 'users'],
  ])('a user with %s', (_name, perms, count, first) => {
    const steps = visibleTourSteps(perms);
    expect(steps).toHaveLength(count);
    expect(steps[0].id).toBe(first);
  });
});

describe('finding the anchor', () => {
  const el = (b: Box) => ({ getBoundingClientRect: () => b });
  it.each([
    ['first visible match', { a: [el(box(0, 0, 3, 50)), el(box(10, 10, 50, 50))], b: [el(box(0, 0, 9, 9))] }, 10],
    ['a hidden anchor falls back', { a: [el(box(0, 0, 4, 100))], b: [el(box(20, 0, 9, 9))] }, 20],
    ['nothing visible', { a: [el(box(0, 0, 100, 4))], b: [] }, null],
  ])('%s', (_name, found: Record<string, ReturnType<typeof el>[]>, left) => {
    const target = findTourTarget({ selector: 'a', fallbackSelector: 'b' }, (s) => found[s] ?? []);
    expect(target ? target.getBoundingClientRect().left : null).toBe(left);
  });
});

describe('spotlight', () => {
  it.each([
    ['grown by 6 px', box(100, 100, 200, 50), box(94, 94, 212, 62)],
    ['kept 4 px inside at the top-left edge', box(0, 0, 100, 40), box(4, 4, 102, 42)],
    ['kept 4 px inside at the bottom-right edge', box(1200, 800, 80, 40), box(1194, 794, 82, 42)],
    ['a tiny anchor is at least 16 px', box(500, 500, 1, 1), box(494, 494, 16, 16)],
    ['an anchor below the window has none', box(100, 900, 100, 40), null],
    ['an anchor left of the window has none', box(-300, 100, 200, 40), null],
  ])('%s', (_name, anchor, expected) => {
    expect(spotlightBox(anchor, 1280, 840)).toEqual(expected);
  });

  it.each([
    [box(0, 20, 10, 10), true],
    [box(0, 36, 10, 10), false],
    [box(0, 790, 10, 20), true],
    [box(0, 400, 10, 20), false],
  ])('scrolls %j into view: %s', (anchor, expected) => {
    expect(needsScroll(anchor, 840)).toBe(expected);
  });
});

describe('card placement', () => {
  const place = (spot: Box | null, options: Partial<Parameters<typeof placeTourCard>[0]> = {}) =>
    placeTourCard({ spot, windowWidth: 1280, windowHeight: 840, cardWidth: card.width, cardHeight: card.height, preferCornerDock: false, rtl: false, ...options });

  it.each([
    ['no spotlight: centred', null, {}, { top: 295, left: 445, where: 'centre' }],
    ['no spotlight in a tiny window: 16 px from top and left', null, { windowWidth: 300, windowHeight: 200 }, { top: 16, left: 16, where: 'centre' }],
    ['below a tab bar', box(220, 4, 600, 40), {}, { top: 58, left: 220, where: 'below' }],
    ['below, right-to-left: aligned with the right edge', box(220, 4, 600, 40), { rtl: true }, { top: 58, left: 430, where: 'below' }],
    ['below, kept 16 px inside horizontally', box(1100, 4, 100, 40), {}, { top: 58, left: 874, where: 'below' }],
    ['above an element near the bottom', box(300, 700, 400, 100), {}, { top: 436, left: 300, where: 'above' }],
    ['to the right of a tall rail', box(4, 4, 200, 832), {}, { top: 16, left: 218, where: 'right' }],
    ['to the left of a tall panel on the right', box(1000, 4, 276, 832), {}, { top: 16, left: 596, where: 'left' }],
    ['corner dock by preference', box(300, 100, 600, 500), { preferCornerDock: true }, { top: 334, left: 494, where: 'corner' }],
    ['corner dock, right-to-left: bottom-left corner', box(300, 100, 600, 500), { preferCornerDock: true, rtl: true }, { top: 334, left: 316, where: 'corner' }],
    ['corner dock for a large spotlight', box(10, 10, 1000, 600), {}, { top: 344, left: 604, where: 'corner' }],
    ['corner dock kept inside the window', box(4, 700, 100, 136), { preferCornerDock: true }, { top: 570, left: 16, where: 'corner' }],
    ['no room anywhere, centre in the upper half: bottom', box(100, 100, 1080, 250), { windowHeight: 500 }, { top: 234, left: 445, where: 'bottom' }],
  ])('%s', (_name, spot, options, expected) => {
    expect(place(spot, options)).toEqual(expected);
  });

  it.each([
    ['1040 × 680, tab bar', box(220, 4, 600, 40), { top: 58, where: 'below' }],
    ['1040 × 680, sync status in the rail', box(8, 500, 190, 50), { top: 236, where: 'above' }],
    ['1040 × 680, whole content area', box(212, 44, 824, 632), { where: 'corner' }],
  ])('small window: %s', (_name, spot, expected) => {
    const at = place(spot, { windowWidth: 1040, windowHeight: 680 });
    expect(at).toMatchObject(expected);
    expect(at.left).toBeGreaterThanOrEqual(16);
    expect(at.left + card.width).toBeLessThanOrEqual(1040 - 16);
    expect(at.top + card.height).toBeLessThanOrEqual(680 - 16);
  });

  it('a card wider than the window is narrowed to leave 16 px on each side', () => {
    expect(placeTourCard({ spot: null, windowWidth: 360, windowHeight: 840, cardWidth: 400, cardHeight: 250, preferCornerDock: false, rtl: false }).left).toBe(16);
  });
});

describe('tour keys', () => {
  it.each([
    ['ArrowRight', 0, false, 1],
    ['ArrowLeft', 0, false, null],
    ['ArrowRight', 15, false, null],
    ['ArrowRight', 3, true, 2],
    ['ArrowLeft', 3, true, 4],
    ['Escape', 5, false, 'close'],
    ['Enter', 5, false, null],
  ])('%s at %i (rtl %s)', (key, index, rtl, expected) => {
    expect(tourKeyStep(key, index, 16, rtl)).toBe(expected);
  });
});

describe('preparing a step', () => {
  const base = { windowWidth: 1280, activeTabId: null, tabs: [], savedRuns: [] };
  it.each([
    ['stock', base, { kind: 'section', section: 'stock', stockTab: 'home' }],
    ['audit', base, { kind: 'section', section: 'users', usersTab: 'audit' }],
    ['sync', { ...base, windowWidth: 1023 }, { kind: 'rail', expand: false }],
    ['sync', base, { kind: 'rail', expand: true }],
    ['workflow', base, { kind: 'projectsHome' }],
    ['areas', base, { kind: 'projectsHome' }],
    ['tabs', base, { kind: 'projectsHome' }],
    ['sheet', { ...base, savedRuns: [{ id: 'a', hasResult: false }, { id: 'b', hasResult: true }] }, { kind: 'open', recordId: 'b' }],
    ['areas', { ...base, tabs: [{ tabId: 't1', hasResult: false }, { tabId: 't2', hasResult: true }] }, { kind: 'activate', tabId: 't1', view: { subTab: 'areas' } }],
    ['parts', { ...base, activeTabId: 't2', tabs: [{ tabId: 't1', hasResult: false }, { tabId: 't2', hasResult: true }] }, { kind: 'activate', tabId: 't2', view: { subTab: 'optimize', activeResultTab: 'table' } }],
    ['assembly', { ...base, tabs: [{ tabId: 't1', hasResult: false }] }, { kind: 'activate', tabId: 't1', view: { activeResultTab: 'sheet' } }],
    ['workflow', { ...base, tabs: [{ tabId: 't1', hasResult: true }] }, { kind: 'activate', tabId: 't1', view: {} }],
  ])('%s with %j', (id, state, expected) => {
    expect(planTourStep(id, state)).toEqual(expected);
  });
});

describe('veil', () => {
  it('is the whole window without a spotlight, and has a rounded hole with one', () => {
    expect(veilPath(null, 100, 50)).toBe('M0 0H100V50H0Z');
    expect(veilPath(box(10, 20, 30, 12), 100, 50)).toBe(
      'M0 0H100V50H0ZM16 20H34A6 6 0 0 1 40 26V26A6 6 0 0 1 34 32H16A6 6 0 0 1 10 26V26A6 6 0 0 1 16 20Z',
    );
  });
});
