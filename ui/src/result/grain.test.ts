import { describe, expect, it } from 'vitest';
import { plateGrainAdvice } from '../stock/stockEdits.ts';
import type { MaterialPlate } from '../workspace/workspaceModel.ts';
import { effectiveGrainDirection } from './grain.ts';

describe('effectiveGrainDirection', () => {
  it.each([
    ['an explicit direction stands without grain', false, 'HORIZONTAL', undefined, undefined, 'HORIZONTAL'],
    ['explicit NONE with grain', true, 'NONE', 1220, 2440, 'NONE'],
    ['AUTO, tall', true, 'AUTO', 1220, 2440, 'VERTICAL'],
    ['none given, tall', true, undefined, 1220, 2440, 'VERTICAL'],
    ['none given, wide', true, undefined, 2440, 1220, 'HORIZONTAL'],
    ['square', true, 'AUTO', 1000, 1000, 'HORIZONTAL'],
    ['no sizes', true, undefined, undefined, undefined, 'HORIZONTAL'],
    ['an unknown word, no grain', false, 'DIAGONAL', 1220, 2440, 'NONE'],
  ])('%s', (_, hasGrain, direction, width, height, expected) => {
    expect(effectiveGrainDirection(hasGrain, direction, width, height)).toBe(expected);
  });
});

describe('plateGrainAdvice', () => {
  const plate = (width: number, height: number, enabled = true): MaterialPlate => ({
    id: `${width}x${height}`,
    label: '',
    width,
    height,
    edge_trim: 0,
    cost: 0,
    max_quantity: null,
    enabled,
  });

  it.each([
    ['a narrow tall plank across horizontal grain', 'HORIZONTAL', [plate(400, 2500)], 'VERTICAL'],
    ['a narrow wide plank across vertical grain', 'VERTICAL', [plate(2500, 400)], 'HORIZONTAL'],
    ['an elongated wide plate', 'VERTICAL', [plate(3000, 900)], 'HORIZONTAL'],
    ['a plank along the grain', 'VERTICAL', [plate(400, 2500)], null],
    ['a full sheet', 'HORIZONTAL', [plate(1220, 2440)], null],
    ['a square', 'HORIZONTAL', [plate(2000, 2000)], null],
    ['no grain', 'NONE', [plate(400, 2500)], null],
    ['no plates', 'HORIZONTAL', [], null],
    ['a plate without size', 'HORIZONTAL', [plate(0, 2500)], null],
    ['disabled planks count only when all are disabled', 'HORIZONTAL', [plate(400, 2500, false)], 'VERTICAL'],
    ['an enabled sheet hides a disabled plank', 'HORIZONTAL', [plate(400, 2500, false), plate(1220, 2440)], null],
  ] as const)('%s', (_, grain, plates, recommended) => {
    const advice = plateGrainAdvice(grain, plates);
    expect(advice?.recommendedGrain ?? null).toBe(recommended);
  });

  it('carries the plate and its sides', () => {
    expect(plateGrainAdvice('HORIZONTAL', [plate(1220, 2440), plate(400, 2500)])).toEqual({
      width: 400,
      height: 2500,
      shortSide: 400,
      longSide: 2500,
      recommendedGrain: 'VERTICAL',
    });
  });
});
