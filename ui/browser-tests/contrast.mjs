// Contrast measured on what the screen shows: a screenshot's pixels, read in the page, under the
// boxes the DOM gives for every visible text and control. A text's colour is the one among its
// box's pixels that stands out most from the box's own background (the box's commonest colour);
// a control's boundary is its fill or border against the colour just outside it.

// Runs in the page: `png` is a screenshot of the viewport at `scale` device pixels per CSS pixel.
// Returns the texts below 4.5:1 (3:1 when large or an icon) and the controls whose boundary is
// below 3:1, with every text it judged and its ratio.
export async function contrastFaults({ png, scale }) {
  // Decoded here, not fetched: the page's policy lets it fetch only its own origin.
  const raw = atob(png);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const g = canvas.getContext('2d', { willReadFrequently: true });
  g.drawImage(bitmap, 0, 0);
  const { data, width, height } = g.getImageData(0, 0, bitmap.width, bitmap.height);

  const channel = (c) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  const luminance = ([r, gr, b]) => 0.2126 * channel(r) + 0.7152 * channel(gr) + 0.0722 * channel(b);
  const ratio = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  const hex = (c) => `#${c.map((v) => Math.round(v).toString(16).padStart(2, '0')).join('')}`;

  // Colours of a device-pixel rectangle, bucketed by 4 bits a channel: count and mean per bucket.
  function colours(x0, y0, x1, y1) {
    const buckets = new Map();
    const [ax, ay] = [Math.max(0, Math.floor(x0)), Math.max(0, Math.floor(y0))];
    const [bx, by] = [Math.min(width, Math.ceil(x1)), Math.min(height, Math.ceil(y1))];
    for (let y = ay; y < by; y++) {
      for (let x = ax; x < bx; x++) {
        const i = (y * width + x) * 4;
        const key = ((data[i] >> 4) << 8) | ((data[i + 1] >> 4) << 4) | (data[i + 2] >> 4);
        let b = buckets.get(key);
        if (!b) buckets.set(key, (b = { n: 0, r: 0, g: 0, b: 0 }));
        b.n += 1;
        b.r += data[i];
        b.g += data[i + 1];
        b.b += data[i + 2];
      }
    }
    return [...buckets.values()].map((b) => ({ n: b.n, c: [b.r / b.n, b.g / b.n, b.b / b.n] })).sort((a, b) => b.n - a.n);
  }
  const commonest = (list) => list[0]?.c;
  const same = (a, b) => a.every((v, i) => Math.abs(v - b[i]) < 12);
  // The colour standing out most from `background`, among those with enough pixels to be more
  // than the edge of an anti-aliased stroke; for a glyph too small for that (a dot), any drawn
  // colour of two pixels or more.
  function standout(list, background, least) {
    for (const floor of [least, 2]) {
      let best = null;
      for (const entry of list) {
        if (entry.n < floor || same(entry.c, background)) continue;
        const r = ratio(entry.c, background);
        if (!best || r > best.r) best = { r, c: entry.c };
      }
      if (best) return best;
    }
    return null;
  }
  // Buckets of several rectangles as one list.
  function mergeColours(parts) {
    const merged = new Map();
    for (const part of parts) {
      for (const e of part) {
        const key = e.c.map((v) => Math.round(v) >> 4).join();
        const m = merged.get(key) ?? { n: 0, c: [0, 0, 0] };
        m.c = m.c.map((v, i) => (v * m.n + e.c[i] * e.n) / (m.n + e.n));
        m.n += e.n;
        merged.set(key, m);
      }
    }
    return [...merged.values()].sort((a, b) => b.n - a.n);
  }
  const ring = (x0, y0, x1, y1, d) =>
    mergeColours([colours(x0 - d, y0 - d, x1 + d, y0), colours(x0 - d, y1, x1 + d, y1 + d), colours(x0 - d, y0, x0, y1), colours(x1, y0, x1 + d, y1)]);

  const visible = (el) => {
    for (let e = el; e; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (s.visibility === 'hidden' || s.display === 'none' || Number(s.opacity) === 0) return false;
    }
    return true;
  };
  // Inactive controls (and what is inside them) are outside what contrast rules ask of a screen.
  const inactive = (el) => el.closest('button:disabled, input:disabled, select:disabled, textarea:disabled, fieldset:disabled, [aria-disabled="true"]') !== null;
  // Drawings and pictures carry their own colours; text over them is judged with them elsewhere.
  const overPicture = (rect) =>
    [...document.querySelectorAll('canvas, img, svg image, video')].some((p) => {
      const b = p.getBoundingClientRect();
      return b.width > 40 && b.height > 40 && rect.left < b.right && rect.right > b.left && rect.top < b.bottom && rect.bottom > b.top;
    });
  const name = (el) => {
    const text = (el.getAttribute('aria-label') || el.textContent || el.getAttribute('placeholder') || el.value || '').trim().replace(/\s+/g, ' ');
    const where = el.closest('[data-testid]')?.dataset.testid ?? el.closest('section, header, nav, aside, [role="dialog"]')?.tagName.toLowerCase() ?? '';
    return `${el.tagName.toLowerCase()} “${text.slice(0, 40)}”${where ? ` in ${where}` : ''}`;
  };
  // The part of a box the screen shows: cut by every scrolling or clipping box around it, and
  // none when something else lies on top of its middle.
  function shown(el, rect) {
    let [l, t, r, b] = [Math.max(0, rect.left), Math.max(0, rect.top), Math.min(innerWidth, rect.right), Math.min(innerHeight, rect.bottom)];
    for (let e = el.parentElement; e && e !== document.documentElement; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
      const c = e.getBoundingClientRect();
      [l, t, r, b] = [Math.max(l, c.left), Math.max(t, c.top), Math.min(r, c.right), Math.min(b, c.bottom)];
    }
    if (r - l < 2 || b - t < 2 || (r - l) * (b - t) < 0.6 * rect.width * rect.height) return null;
    const top = document.elementFromPoint((l + r) / 2, (t + b) / 2);
    if (!top || !(top === el || el.contains(top) || top.contains(el))) return null;
    return new DOMRect(l, t, r - l, b - t);
  }
  // Pictures made of text: emoji carry their own colours, as an icon drawn in them would.
  const pictureOnly = (text) => /^[\p{Extended_Pictographic}\p{Emoji_Modifier}\uFE0F\u200D\s]+$/u.test(text);
  // A text without letters or digits (an arrow, a cross, a star) is an icon: 3:1.
  const iconOnly = (text) => !/[\p{L}\p{N}]/u.test(text);

  const faults = [];
  const measured = [];
  // Texts: the union of each element's own text lines.
  const seen = new Map();
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.textContent.trim() || pictureOnly(node.textContent)) continue;
    const el = node.parentElement;
    if (!el || el.closest('svg, canvas, script, style, noscript, option') || inactive(el) || !visible(el)) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    for (const box of range.getClientRects()) {
      const rect = shown(el, box);
      if (!rect || overPicture(rect)) continue;
      const list = seen.get(el) ?? [];
      list.push(rect);
      seen.set(el, list);
    }
  }
  // Text typed into or chosen in a field, and a field's placeholder when it is empty.
  for (const el of document.querySelectorAll('input:not([type="checkbox"]):not([type="radio"]):not([type="range"]):not([type="color"]):not([type="file"]):not([type="hidden"]), select, textarea')) {
    if (inactive(el) || !visible(el)) continue;
    const r = el.getBoundingClientRect();
    if (!shown(el, r) || overPicture(r)) continue;
    const value = el instanceof HTMLSelectElement ? el.selectedOptions[0]?.textContent : el.value || el.placeholder;
    if (!value?.trim()) continue;
    const s = getComputedStyle(el);
    const pad = (v) => parseFloat(v) || 0;
    seen.set(el, [new DOMRect(r.left + pad(s.borderLeftWidth) + pad(s.paddingLeft) - 1, r.top + pad(s.borderTopWidth) + 1,
      Math.max(4, r.width - pad(s.borderLeftWidth) - pad(s.borderRightWidth) - pad(s.paddingLeft) - pad(s.paddingRight) + 2), r.height - pad(s.borderTopWidth) - pad(s.borderBottomWidth) - 2)]);
  }
  for (const [el, rects] of seen) {
    const s = getComputedStyle(el);
    const size = parseFloat(s.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(s.fontWeight) >= 700);
    const own = el instanceof HTMLInputElement || el instanceof HTMLSelectElement || el instanceof HTMLTextAreaElement ? 'x' : el.textContent;
    const need = large || iconOnly(own) ? 3 : 4.5;
    // All of the element's lines together: a line's last few letters alone are mostly edges.
    const list = mergeColours(rects.map((rect) => colours(rect.left * scale, rect.top * scale, rect.right * scale, rect.bottom * scale)));
    const background = commonest(list);
    const fg = background && standout(list, background, Math.max(2, Math.round(scale * scale * size * 0.15)));
    const worst = fg && { r: fg.r, fg: fg.c, bg: background };
    if (worst) measured.push({ text: (own === 'x' ? el.value || el.placeholder : el.textContent).trim(), ratio: worst.r });
    if (worst && worst.r < need - 0.05) {
      faults.push(`${name(el)}: text ${worst.r.toFixed(2)}:1 (${hex(worst.fg)} on ${hex(worst.bg)}, needs ${need}:1)`);
    }
  }

  // Controls: a field or checkbox is found by its boundary, its fill or border against what is
  // around it. A button is found by its words or its icon, judged as text above; one with no
  // text at all by whatever it draws (a drawn icon, its box).
  const controls = document.querySelectorAll('button, [role="button"], [role="tab"], [role="switch"], input, select, textarea');
  for (const el of controls) {
    if (inactive(el) || !visible(el) || (el instanceof HTMLInputElement && ['hidden', 'range', 'color', 'file'].includes(el.type))) continue;
    const r = el.getBoundingClientRect();
    if (r.width < 6 || r.height < 6 || !shown(el, r) || overPicture(r)) continue;
    const field = el.matches('input:not([type="checkbox"]):not([type="radio"]), select, textarea');
    const box = el.matches('input[type="checkbox"], input[type="radio"]');
    if (!field && !box && (el.textContent ?? '').trim() !== '') continue;
    const [x0, y0, x1, y1] = [r.left * scale, r.top * scale, r.right * scale, r.bottom * scale];
    const outside = commonest(ring(x0, y0, x1, y1, 2 * scale));
    if (!outside) continue;
    if (!field && !box) {
      const drawn = standout(colours(x0, y0, x1, y1), outside, 2 * scale * scale);
      if (drawn && drawn.r < 2.95) faults.push(`${name(el)}: icon ${drawn.r.toFixed(2)}:1 (${hex(drawn.c)} on ${hex(outside)})`);
      continue;
    }
    const inner = commonest(colours(x0 + 3 * scale, y0 + 3 * scale, x1 - 3 * scale, y1 - 3 * scale)) ?? outside;
    const edge = commonest(ring(x0 + scale, y0 + scale, x1 - scale, y1 - scale, scale)) ?? inner;
    const best = Math.max(ratio(inner, outside), ratio(edge, outside), ratio(edge, inner));
    if (best < 2.95) faults.push(`${name(el)}: boundary ${best.toFixed(2)}:1 (fill ${hex(inner)}, edge ${hex(edge)} on ${hex(outside)})`);
  }
  return { faults, measured };
}

// The faults of what `page` shows now (its viewport), each prefixed with `label`, and the texts
// judged with their ratios.
export async function contrastOf(page, label, scale = 2) {
  // The pointer rests away from every control, so nothing shows its hover state.
  await page.mouse.move(1, 1);
  const png = (await page.screenshot({ animations: 'disabled', caret: 'hide' })).toString('base64');
  const { faults, measured } = await page.evaluate(contrastFaults, { png, scale });
  return { faults: faults.map((f) => `${label}: ${f}`), measured };
}
