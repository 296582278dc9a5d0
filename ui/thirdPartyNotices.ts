// Writes THIRD-PARTY-NOTICES.html: first the Debian packages the program links (the list the
// build writes from its link line, named by KORVA_NATIVE_NOTICES, with each package's copyright
// file and source links), then the packages whose files end up in the interface's build, with
// the text of each package's licence file.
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

interface NativePackage {
  package: string;
  version: string;
  source: string;
  source_version: string;
  upstream_version: string;
  homepage: string;
  source_links: string[];
  libraries: string[];
  copyright: string;
}

const link = (url: string) => `<a href="${escapeHtml(url)}">${escapeHtml(url)}</a>`;

// One section per Debian source package: its binary packages share one copyright file.
export function nativeSections(packages: readonly NativePackage[]): string[] {
  const bySource = new Map<string, NativePackage[]>();
  for (const pkg of packages) bySource.set(pkg.source, [...(bySource.get(pkg.source) ?? []), pkg]);
  return [...bySource.entries()].sort(([a], [b]) => a.localeCompare(b)).map(([source, binaries]) => {
    const first = binaries[0];
    const rows = binaries
      .map((pkg) => `<li>${escapeHtml(pkg.package)} ${escapeHtml(pkg.version)}: ${pkg.libraries.map(escapeHtml).join(', ')}</li>`)
      .join('');
    const links = [first.homepage, ...first.source_links].filter((url) => url).map((url) => `<li>${link(url)}</li>`).join('');
    return `<section class="native"><h2>${escapeHtml(source)} ${escapeHtml(first.upstream_version)} (Debian ${escapeHtml(first.source_version)})</h2><ul>${rows}</ul><p>Source code:</p><ul>${links}</ul><pre>${escapeHtml(first.copyright)}</pre></section>`;
  });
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
      const nativeFile = process.env.KORVA_NATIVE_NOTICES;
      const native = nativeFile ? nativeSections(JSON.parse(readFileSync(nativeFile, 'utf8')) as NativePackage[]) : [];
      const nativePart = native.length
        ? `<h1>C++ engine and desktop shell: linked Debian packages</h1>\n${native.join('\n')}\n<h1>Web interface: npm packages and fonts</h1>\n`
        : '';
      this.emitFile({
        type: 'asset',
        fileName: 'THIRD-PARTY-NOTICES.html',
        source: `<!doctype html>\n<html lang="en"><head><meta charset="UTF-8"><title>Third-party notices</title></head><body><h1>Third-party notices</h1>\n${nativePart}${sections.join('\n')}\n</body></html>\n`,
      });
    },
  };
}
