// Code 128 barcodes (code set B) drawn on a canvas.

// Bar and space widths of symbol values 0 to 106 (106 is Stop, seven widths).
const PATTERNS = [
  '212222', '222122', '222221', '121223', '121322', '131222', '122213', '122312', '132212', '221213',
  '221312', '231212', '112232', '122132', '122231', '113222', '123122', '123221', '223211', '221132',
  '221231', '213212', '223112', '312131', '311222', '321122', '321221', '312212', '322112', '322211',
  '212123', '212321', '232121', '111323', '131123', '131321', '112313', '132113', '132311', '211313',
  '231113', '231311', '112133', '112331', '132131', '113123', '113321', '133121', '313121', '211331',
  '231131', '213113', '213311', '213131', '311123', '311321', '331121', '312113', '312311', '332111',
  '314111', '221411', '431111', '111224', '111422', '121124', '121421', '141122', '141221', '112214',
  '112412', '122114', '122411', '142112', '142211', '241211', '221114', '413111', '241112', '134111',
  '111242', '121142', '121241', '114212', '124112', '124211', '411212', '421112', '421211', '212141',
  '214121', '412121', '111143', '111341', '131141', '114113', '114311', '411113', '411311', '113141',
  '114131', '311141', '411131', '211412', '211214', '211232', '2331112',
];

const CODE128_START_B = 104;
const CODE128_STOP = 106;
const CODE128_QUIET_MODULES = 10;

export const code128Pattern = (value: number): number[] => [...PATTERNS[value]].map(Number);

// Symbol values: Start B, the characters 32..126 (others left out; "0" when none remain),
// the check symbol and Stop.
export function code128Symbols(text: string): number[] {
  const values: number[] = [];
  for (const ch of text) {
    const code = ch.codePointAt(0)!;
    if (code >= 32 && code <= 126) values.push(code - 32);
  }
  if (values.length === 0) values.push(16);
  let sum = CODE128_START_B;
  values.forEach((v, i) => (sum += (i + 1) * v));
  return [CODE128_START_B, ...values, sum % 103, CODE128_STOP];
}

// Module widths, bars and spaces alternating, bar first.
export function code128Modules(text: string): number[] {
  return code128Symbols(text).flatMap(code128Pattern);
}

export function drawCode128(ctx: CanvasRenderingContext2D, text: string, x: number, y: number, width: number, height: number): void {
  const modules = code128Modules(text);
  const total = modules.reduce((a, b) => a + b, 0);
  if (!(total > 0 && width > 0 && height > 0)) return;
  const m = width / (total + 2 * CODE128_QUIET_MODULES);
  ctx.save();
  ctx.fillStyle = '#000000';
  let at = x + CODE128_QUIET_MODULES * m;
  modules.forEach((w, i) => {
    if (i % 2 === 0) ctx.fillRect(at, y, w * m, height);
    at += w * m;
  });
  ctx.restore();
}
