// The monogram: two stems (the left one split by a diagonal), an arm at the upper right and a
// gold chevron, all inside 246..778 across and 268..756 down on the 1024-unit canvas.
const MONOGRAM_LIGHT = '#F3F4F6';
const MONOGRAM_GOLD = '#E5B80B';

export const MONOGRAM_SHAPES: ReadonlyArray<{ points: string; fill: string }> = [
  { points: '246,268 364,268 364,452 246,532', fill: MONOGRAM_LIGHT },
  { points: '246,604 364,524 364,756 246,756', fill: MONOGRAM_LIGHT },
  { points: '660,268 778,268 778,756 660,756', fill: MONOGRAM_LIGHT },
  { points: '536,268 660,268 660,356 598,418', fill: MONOGRAM_LIGHT },
  { points: '398,440 468,440 512,600 556,440 626,440 512,724', fill: MONOGRAM_GOLD },
];
