import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderIn } from '../testSupport/testI18n';
import type { AuditLogEntry } from '../ipc/records';
import { AuditLogView } from './AuditLogView';
import { AUDIT_SHOWN_ROWS } from './auditLogModel';
import { measuredWindow } from './measuredRows';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('measuredWindow', () => {
  const ten = Array.from({ length: 10 }, () => 20);
  it.each([
    ['the top of the list', ten, 0, 60, 0, { first: 0, last: 3, before: 0, after: 140 }],
    ['scrolled into the middle', ten, 70, 40, 0, { first: 3, last: 6, before: 60, after: 80 }],
    ['with rows kept around the view', ten, 70, 40, 20, { first: 2, last: 7, before: 40, after: 60 }],
    ['a tall row above the view counts whole', [20, 100, 20, 20, 20], 125, 20, 0, { first: 2, last: 4, before: 120, after: 20 }],
    ['past the end', ten, 500, 40, 0, { first: 10, last: 10, before: 200, after: 0 }],
    ['no rows', [], 0, 40, 10, { first: 0, last: 0, before: 0, after: 0 }],
  ])('%s', (_name, heights, scrollTop, viewport, overscan, expected) => {
    expect(measuredWindow(heights, scrollTop, viewport, overscan)).toEqual(expected);
  });
});

const entry = (i: number, summary = `edit ${i}`): AuditLogEntry => ({
  id: `aud-${i}`,
  timestamp_ms: Date.parse('2026-03-01T08:00:00.000Z') - i * 1000,
  user_id: 'u1',
  user_name: 'Ayla',
  role_name: 'Administrator',
  machine_label: 'Saw-PC',
  action: 'USER_UPDATED',
  target_type: 'USER',
  target_id: 'u1',
  target_name: 'Ayla',
  summary,
});

// jsdom lays nothing out: a row is as tall as its summary has lines, 25 px each.
function layRowsOut() {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const lines = this.tagName === 'TR' ? (this.lastElementChild?.textContent ?? '').split('\n').length : 0;
    return { height: lines * 25, width: 800, top: 0, left: 0, right: 800, bottom: lines * 25, x: 0, y: 0, toJSON: () => ({}) } as DOMRect;
  });
}

describe('activity log rows', () => {
  const log = Array.from({ length: 500 }, (_, i) => entry(i, i % 7 === 3 ? 'one\ntwo\nthree' : `edit ${i}`));
  const drawn = () => screen.getAllByTestId('audit-row');
  const index = (row: HTMLElement) => Number(row.getAttribute('aria-rowindex'));

  it('shows the newest rows, draws those near the view and tells their places', () => {
    layRowsOut();
    renderIn(<AuditLogView auditLog={log} />);
    expect(screen.getByTestId('audit-table').getAttribute('aria-rowcount')).toBe(String(AUDIT_SHOWN_ROWS + 1));
    const first = drawn();
    expect(first.length).toBeGreaterThan(10);
    expect(first.length).toBeLessThan(100);
    expect(first.map(index)).toEqual(first.map((_, i) => i + 2));
    expect(first[3].textContent).toContain('one\ntwo\nthree');

    // Scrolled down a screen at a time, every row is drawn once and keeps its height.
    const box = screen.getByTestId('audit-rows');
    for (let top = 300; top <= 5000; top += 300) {
      box.scrollTop = top;
      fireEvent.scroll(box);
    }
    const later = drawn();
    // The rows drawn follow on without a gap, and the spacer above holds every row left out at
    // its own height: six of each seven rows one line, the seventh three.
    expect(later.map(index)).toEqual(later.map((_, i) => index(later[0]) + i));
    const above = index(later[0]) - 2;
    const spacer = later[0].previousElementSibling as HTMLElement;
    const expected = Array.from({ length: above }, (_, i) => (i % 7 === 3 ? 75 : 25)).reduce((a, b) => a + b, 0);
    expect(spacer.style.height).toBe(`${expected}px`);
    expect(above).toBeGreaterThan(100);

    // The end of the box: every shown row at its height, less the 600 px of the view.
    const rowsHeight = Array.from({ length: AUDIT_SHOWN_ROWS }, (_, i) => (i % 7 === 3 ? 75 : 25)).reduce((a, b) => a + b, 0);
    box.scrollTop = rowsHeight - 600;
    fireEvent.scroll(box);
    expect(index(drawn().at(-1)!)).toBe(AUDIT_SHOWN_ROWS + 1);
    expect(drawn().at(-1)!.nextElementSibling).toBeNull();
    expect(drawn().at(-1)!.textContent).toContain(`edit ${AUDIT_SHOWN_ROWS - 1}`);
  });

  it('a search that leaves few entries draws them all', () => {
    renderIn(<AuditLogView auditLog={log} />);
    fireEvent.change(screen.getByTestId('audit-search'), { target: { value: 'three' } });
    expect(screen.getByTestId('audit-count').textContent).toBe('71 / 500');
    expect(drawn().length).toBeGreaterThan(0);
  });

  it('where the browser tells row sizes, a render reads no row and a row keeps the height it was told', () => {
    const told: Array<(entries: { target: Element; borderBoxSize: { blockSize: number }[] }[]) => void> = [];
    const watched = new Set<Element>();
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(callback: (typeof told)[number]) {
          told.push(callback);
        }
        observe(el: Element) {
          watched.add(el);
        }
        unobserve(el: Element) {
          watched.delete(el);
        }
        disconnect() {}
      },
    );
    const read = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect');
    renderIn(<AuditLogView auditLog={log} />);
    const box = screen.getByTestId('audit-rows');
    for (let top = 100; top <= 1000; top += 100) {
      box.scrollTop = top;
      fireEvent.scroll(box);
    }
    expect(read.mock.calls.filter((_, i) => read.mock.contexts[i] instanceof HTMLTableRowElement)).toEqual([]);
    // Only the rows drawn are watched.
    expect(new Set([...watched].filter((el) => el instanceof HTMLTableRowElement))).toEqual(new Set(drawn()));

    // One drawn row is told it is 80 px tall: the only height known, every row left out above
    // counts as that once it scrolls away.
    const first = drawn()[0];
    act(() => told.forEach((callback) => callback([{ target: first, borderBoxSize: [{ blockSize: 80 }] }])));
    box.scrollTop = 20000;
    fireEvent.scroll(box);
    const above = index(drawn()[0]) - 2;
    expect(above).toBeGreaterThan(100);
    expect((drawn()[0].previousElementSibling as HTMLElement).style.height).toBe(`${above * 80}px`);
  });
});
