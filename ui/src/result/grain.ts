import type { ResolvedGrain } from '../ipc/engineRecords';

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

// A material's grain: its switch and direction, with the shape of its first plate for AUTO.
export function materialGrain(node: { has_grain: unknown; grain_direction?: unknown; plates?: unknown }): ResolvedGrain {
  const first = Array.isArray(node.plates) && typeof node.plates[0] === 'object' && node.plates[0] !== null ? (node.plates[0] as Record<string, unknown>) : null;
  const size = (v: unknown) => (typeof v === 'number' ? v : undefined);
  return effectiveGrainDirection(node.has_grain, node.grain_direction, size(first?.width), size(first?.height));
}

// An offcut's grain, the one reading of every record and stock builder: its own direction with its
// own switch and size; without a direction of its own, its material's grain when the offcut has
// grain, else none.
export function offcutGrain(
  offcut: { has_grain: unknown; grain_direction?: unknown; width: number; height: number },
  materialGrainDirection: ResolvedGrain,
): ResolvedGrain {
  if (offcut.grain_direction !== undefined && offcut.grain_direction !== null) {
    return effectiveGrainDirection(offcut.has_grain, offcut.grain_direction, offcut.width, offcut.height);
  }
  return offcut.has_grain ? materialGrainDirection : 'NONE';
}
