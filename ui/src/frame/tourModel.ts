// The guided tour without its drawing: its steps, which of them a user sees, where the spotlight
// and the card go, what the keys do, and what the interface must show before a step.
import { canDo, hasModule } from '../rbac/rbacModel';
import type { RolePermissions } from '../ipc/records';

export interface TourStep {
  id: string;
  selector: string;
  fallbackSelector?: string;
  titleKey: string;
  bodyKey: string;
  preferCornerDock: boolean;
}

const step = (id: string, anchor: string, fallback: string | null, corner: boolean, titleKey: string, bodyKey: string): TourStep => ({
  id,
  selector: `[data-tour="${anchor}"]`,
  ...(fallback ? { fallbackSelector: `[data-tour="${fallback}"]` } : {}),
  titleKey,
  bodyKey,
  preferCornerDock: corner,
});

export const TOUR_STEPS: readonly TourStep[] = [
  step('tabs', 'module-tabbar', null, false, 'tour.step1Title', 'tour.step1BodyDesktop'),
  step('workflow', 'workflow-steps', 'module-tabbar', false, 'tour.step2Title', 'tour.step2Body'),
  step('solver', 'solver-setup', null, false, 'tour.step3Title', 'tour.step3Body'),
  step('areas', 'target-areas', null, false, 'tour.step4Title', 'tour.step4Body'),
  step('survey', 'survey-wizard-btn', 'target-areas', false, 'tour.step5Title', 'tour.step5Body'),
  step('sheet', 'diagram-canvas', 'kpi-grid', true, 'tour.step6Title', 'tour.step6Body'),
  step('assembly', 'diagram-canvas', 'kpi-grid', true, 'tour.step7Title', 'tour.step7Body'),
  step('parts', 'parts-table', 'workflow-steps', true, 'tour.stepPartsTitle', 'tour.stepPartsBody'),
  step('stock', 'stock-inventory', 'module-tabbar', true, 'tour.stepStockTitle', 'tour.stepStockBody'),
  step('warehouse', 'warehouse-queue', 'module-tabbar', true, 'tour.stepWarehouseTitle', 'tour.stepWarehouseBody'),
  step('customers', 'customers-module', 'module-tabbar', true, 'tour.stepCustomersTitle', 'tour.stepCustomersBody'),
  step('users', 'users-roles-module', 'module-tabbar', true, 'tour.stepUsersTitle', 'tour.stepUsersBody'),
  step('audit', 'audit-log-module', 'module-tabbar', true, 'tour.stepAuditTitle', 'tour.stepAuditBody'),
  step('settings', 'settings-module', 'module-tabbar', true, 'tour.stepSettingsTitle', 'tour.stepSettingsBody'),
  step('sync', 'nav-sync-status', 'module-tabbar', false, 'tour.stepSyncTitle', 'tour.stepSyncBodyDesktop'),
  step('outputs', 'outputs-menu', 'nav-rail', false, 'tour.step8Title', 'tour.step8BodyDesktop'),
];

export const TOUR_SEEN_KEY = 'korva.desktop_tour_seen.v1';
export const TOUR_AUTO_START_MS = 600;
export const TOUR_REMEASURE_MS = [90, 260, 480] as const;
const RAIL_EXPAND_MIN_WIDTH = 1024;

// The steps of the modules the user may open, in their order; sync is for everyone.
export function visibleTourSteps(perms: RolePermissions, steps: readonly TourStep[] = TOUR_STEPS): TourStep[] {
  const allowed = (id: string) => {
    switch (id) {
      case 'stock':
      case 'warehouse':
      case 'customers':
      case 'audit':
      case 'settings':
        return hasModule(perms, id);
      case 'users':
        return canDo(perms, 'admin.users_roles');
      case 'sync':
        return true;
      default:
        return hasModule(perms, 'projects');
    }
  };
  return steps.filter((s) => allowed(s.id));
}

export interface Box {
  top: number;
  left: number;
  width: number;
  height: number;
}

const MIN_BOX = 4;

// The first match wider and taller than 4 px, else the same with the fallback; null when none.
export function findTourTarget(
  step: Pick<TourStep, 'selector' | 'fallbackSelector'>,
  query: (selector: string) => ArrayLike<{ getBoundingClientRect(): Box }>,
): { getBoundingClientRect(): Box } | null {
  for (const selector of [step.selector, step.fallbackSelector]) {
    if (!selector) continue;
    const found = Array.from(query(selector)).find((el) => {
      const box = el.getBoundingClientRect();
      return box.width > MIN_BOX && box.height > MIN_BOX;
    });
    if (found) return found;
  }
  return null;
}

const SCROLL_MARGIN = 36;

// An anchor that comes closer than 36 px to the window's top or bottom is scrolled to the middle.
export function needsScroll(anchor: Box, windowHeight: number): boolean {
  return anchor.top < SCROLL_MARGIN || windowHeight - (anchor.top + anchor.height) < SCROLL_MARGIN;
}

const SPOT_GROW = 6;
const SPOT_INSET = 4;
const SPOT_MIN = 16;

// The anchor grown by 6 px and kept 4 px inside the window. An anchor wholly outside the window
// gets no spotlight: a hole at the window's edge would point at nothing.
export function spotlightBox(anchor: Box, windowWidth: number, windowHeight: number): Box | null {
  const top = Math.max(SPOT_INSET, anchor.top - SPOT_GROW);
  const left = Math.max(SPOT_INSET, anchor.left - SPOT_GROW);
  const right = Math.min(windowWidth - SPOT_INSET, anchor.left + anchor.width + SPOT_GROW);
  const bottom = Math.min(windowHeight - SPOT_INSET, anchor.top + anchor.height + SPOT_GROW);
  if (right <= left || bottom <= top) return null;
  return { top, left, width: Math.max(SPOT_MIN, right - left), height: Math.max(SPOT_MIN, bottom - top) };
}

export const CARD_FIRST_SIZE = { width: 390, height: 250 };
const EDGE = 16;
const GAP = 14;

interface CardPlacement {
  top: number;
  left: number;
  // Where the card went: for tests and for the card's own transitions.
  where: 'centre' | 'corner' | 'below' | 'above' | 'right' | 'left' | 'bottom' | 'top';
}

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, Math.max(low, high)));

// Where the card goes for a spotlight in a window of W × H, the card measuring w × h.
export function placeTourCard(input: {
  spot: Box | null;
  windowWidth: number;
  windowHeight: number;
  cardWidth: number;
  cardHeight: number;
  preferCornerDock: boolean;
  rtl: boolean;
}): CardPlacement {
  const W = input.windowWidth;
  const H = input.windowHeight;
  const w = Math.min(input.cardWidth, W - 2 * EDGE);
  const h = input.cardHeight;
  const spot = input.spot;
  // Every placement is kept inside the window: a card out of sight cannot be closed.
  const inX = (left: number) => clamp(left, EDGE, W - EDGE - w);
  const inY = (top: number) => clamp(top, EDGE, H - EDGE - h);
  const place = (top: number, left: number, where: CardPlacement['where']): CardPlacement => ({ top: inY(top), left: inX(left), where });

  if (!spot) return place((H - h) / 2, (W - w) / 2, 'centre');
  const right = spot.left + spot.width;
  const bottom = spot.top + spot.height;
  if (input.preferCornerDock || (spot.width > 0.6 * W && spot.height > 0.52 * H)) {
    const left = input.rtl ? spot.left + EDGE : right - EDGE - w;
    return place(bottom - EDGE - h, left, 'corner');
  }
  const aligned = input.rtl ? right - w : spot.left;
  if (H - bottom - EDGE >= h + GAP) return place(bottom + GAP, aligned, 'below');
  if (spot.top - EDGE >= h + GAP) return place(spot.top - GAP - h, aligned, 'above');
  if (W - right - EDGE >= w + GAP) return place(spot.top, right + GAP, 'right');
  if (spot.left - EDGE >= w + GAP) return place(spot.top, spot.left - GAP - w, 'left');
  const upperHalf = spot.top + spot.height / 2 < H / 2;
  return upperHalf ? place(H - EDGE - h, (W - w) / 2, 'bottom') : place(EDGE, (W - w) / 2, 'top');
}

// Escape closes; the arrows follow the reading direction; nothing happens past either end.
export function tourKeyStep(key: string, index: number, count: number, rtl: boolean): number | 'close' | null {
  if (key === 'Escape') return 'close';
  const forward = rtl ? 'ArrowLeft' : 'ArrowRight';
  const back = rtl ? 'ArrowRight' : 'ArrowLeft';
  if (key === forward) return index + 1 < count ? index + 1 : null;
  if (key === back) return index > 0 ? index - 1 : null;
  return null;
}

type TourView = { subTab?: 'areas' | 'optimize'; activeResultTab?: 'sheet' | 'area' | 'table' };

// What a project tab shows for a step of the project chapters.
function tourTabView(stepId: string, hasResult: boolean): TourView {
  switch (stepId) {
    case 'solver':
    case 'areas':
    case 'survey':
      return { subTab: 'areas' };
    case 'sheet':
    case 'outputs':
      return hasResult ? { subTab: 'optimize', activeResultTab: 'sheet' } : { activeResultTab: 'sheet' };
    case 'assembly':
      return hasResult ? { subTab: 'optimize', activeResultTab: 'area' } : { activeResultTab: 'sheet' };
    case 'parts':
      return hasResult ? { subTab: 'optimize', activeResultTab: 'table' } : { activeResultTab: 'sheet' };
    default:
      return {};
  }
}

type TourMove =
  | { kind: 'section'; section: 'stock' | 'customers' | 'users' | 'settings'; stockTab?: 'home' | 'warehouse'; usersTab?: 'roles' | 'audit' }
  | { kind: 'rail'; expand: boolean }
  | { kind: 'activate'; tabId: string; view: TourView }
  | { kind: 'open'; recordId: string }
  | { kind: 'projectsHome' };

// Steps that point at parts of a project screen.
export const isProjectStep = (stepId: string) => ['workflow', 'solver', 'areas', 'survey', 'sheet', 'assembly', 'parts'].includes(stepId);

// What the interface must show before a step, given what is open now.
export function planTourStep(
  stepId: string,
  state: {
    windowWidth: number;
    activeTabId: string | null;
    tabs: readonly { tabId: string; hasResult: boolean }[];
    savedRuns: readonly { id: string; hasResult: boolean }[];
  },
): TourMove {
  switch (stepId) {
    case 'stock':
      return { kind: 'section', section: 'stock', stockTab: 'home' };
    case 'warehouse':
      return { kind: 'section', section: 'stock', stockTab: 'warehouse' };
    case 'customers':
      return { kind: 'section', section: 'customers' };
    case 'users':
      return { kind: 'section', section: 'users', usersTab: 'roles' };
    case 'audit':
      return { kind: 'section', section: 'users', usersTab: 'audit' };
    case 'settings':
      return { kind: 'section', section: 'settings' };
    case 'sync':
      return { kind: 'rail', expand: state.windowWidth >= RAIL_EXPAND_MIN_WIDTH };
  }
  const tab = state.tabs.find((t) => t.tabId === state.activeTabId) ?? state.tabs[0];
  if (!tab) {
    if (state.savedRuns.length > 0) return { kind: 'open', recordId: (state.savedRuns.find((r) => r.hasResult) ?? state.savedRuns[0]).id };
    // No project is made for the tour: its project steps say that they need one.
    return { kind: 'projectsHome' };
  }
  return { kind: 'activate', tabId: tab.tabId, view: tourTabView(stepId, tab.hasResult) };
}

const HOLE_RADIUS = 8;

// The veil as one even-odd path: the window with a rounded hole at the spotlight.
export function veilPath(spot: Box | null, windowWidth: number, windowHeight: number): string {
  const outer = `M0 0H${windowWidth}V${windowHeight}H0Z`;
  if (!spot) return outer;
  const { left: x, top: y, width: w, height: h } = spot;
  const r = Math.min(HOLE_RADIUS, w / 2, h / 2);
  return (
    `${outer}M${x + r} ${y}H${x + w - r}A${r} ${r} 0 0 1 ${x + w} ${y + r}V${y + h - r}` +
    `A${r} ${r} 0 0 1 ${x + w - r} ${y + h}H${x + r}A${r} ${r} 0 0 1 ${x} ${y + h - r}V${y + r}A${r} ${r} 0 0 1 ${x + r} ${y}Z`
  );
}
