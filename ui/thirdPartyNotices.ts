// Writes THIRD-PARTY-NOTICES.html from the packages whose files end up in the build, with the
// text of each package's licence file.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import type { Plugin } from 'vite';

const escapeHtml = (text: string) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

function packageRoot(file: string): string | null {
  const marker = '/node_modules/';
  const at = file.lastIndexOf(marker);
  if (at < 0) return null;
  const rest = file.slice(at + marker.length).split('/');
  const name = rest[0].startsWith('@') ? `${rest[0]}/${rest[1]}` : rest[0];
  return file.slice(0, at + marker.length) + name;
}

export function thirdPartyNotices(): Plugin {
  return {
    name: 'korva-third-party-notices',
    apply: 'build',
    generateBundle() {
      const roots = new Set<string>();
      for (const id of this.getModuleIds()) {
        const root = packageRoot(id.replace(/\?.*$/, ''));
        if (root) roots.add(root);
      }
      // Fonts reach the build through the stylesheet, not as modules.
      for (const family of ['ibm-plex-sans', 'ibm-plex-sans-arabic', 'ibm-plex-mono']) {
        roots.add(join(dirname(new URL(import.meta.url).pathname), 'node_modules/@fontsource', family));
      }
      const sections = [...roots].sort().map((root) => {
        const pkg = JSON.parse(readFileSync(join(root, 'package.json'), 'utf8'));
        const licenceFile = existsSync(root) ? readdirSync(root).find((f) => /^licen[cs]e/i.test(f)) : undefined;
        const text = licenceFile ? readFileSync(join(root, licenceFile), 'utf8') : `License: ${pkg.license ?? 'unknown'}`;
        return `<section><h2>${escapeHtml(pkg.name)} ${escapeHtml(pkg.version)}</h2><p>${escapeHtml(String(pkg.license ?? ''))}</p><pre>${escapeHtml(text)}</pre></section>`;
      });
      this.emitFile({
        type: 'asset',
        fileName: 'THIRD-PARTY-NOTICES.html',
        source: `<!doctype html>\n<html lang="en"><head><meta charset="UTF-8"><title>Third-party notices</title></head><body><h1>Third-party notices</h1>\n${sections.join('\n')}\n</body></html>\n`,
      });
    },
  };
}
