import type { ResolvedGrain } from '../result/engineRecords.ts';

// An explicit direction stands; AUTO (or none) follows the grain switch and the sheet's shape.
export function effectiveGrainDirection(
  hasGrain: unknown,
  grainDirection: unknown,
  width?: number | null,
  height?: number | null,
): ResolvedGrain {
  if (grainDirection === 'NONE' || grainDirection === 'HORIZONTAL' || grainDirection === 'VERTICAL') {
    return grainDirection;
  }
  if (!hasGrain) return 'NONE';
  if (typeof width === 'number' && typeof height === 'number' && height > width) return 'VERTICAL';
  return 'HORIZONTAL';
}
