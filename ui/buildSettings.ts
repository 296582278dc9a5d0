// Build settings the interface shares with the back end: the sealed-container keys (the same
// keys file CMake reads, KORVA_CONTAINER_KEYS_FILE) and the PIN hash prefix. The key values
// are never printed; a bad keys file fails the build naming only the file and the key.
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

const here = dirname(fileURLToPath(import.meta.url));
export const defaultKeysFile = resolve(here, '../config/container-keys.development.txt');
export const defaultPinHashPrefix = 'QUBEX-KEY-R8:';

const VIRTUAL_ID = 'virtual:korva-container-keys';
const RESOLVED_ID = `\0${VIRTUAL_ID}`;

export function readContainerKeys(file: string): { cipherKey: string; macKey: string } {
  const text = readFileSync(file, 'utf8');
  const found = (name: string) => {
    let value = '';
    for (const line of text.split(/\r?\n/)) {
      const m = new RegExp(`^[ \\t]*${name}[ \\t]*=[ \\t]*([0-9A-Fa-f]+)[ \\t]*$`).exec(line);
      if (m) value = m[1];
    }
    if (value.length !== 64) throw new Error(`${file}: \`${name}\` must be 64 hexadecimal digits`);
    return value.toLowerCase();
  };
  return { cipherKey: found('cipher_key'), macKey: found('mac_key') };
}

export function containerKeysFile(): string {
  return process.env.KORVA_CONTAINER_KEYS_FILE || defaultKeysFile;
}

export function pinHashPrefix(): string {
  return process.env.KORVA_PIN_HASH_PREFIX ?? defaultPinHashPrefix;
}

export function buildSettings(): Plugin {
  return {
    name: 'korva-build-settings',
    config() {
      return { define: { __KORVA_PIN_HASH_PREFIX__: JSON.stringify(pinHashPrefix()) } };
    },
    resolveId(id) {
      return id === VIRTUAL_ID ? RESOLVED_ID : undefined;
    },
    load(id) {
      if (id !== RESOLVED_ID) return undefined;
      const file = containerKeysFile();
      this.addWatchFile(file);
      const keys = readContainerKeys(file);
      return `export const cipherKeyHex = ${JSON.stringify(keys.cipherKey)};\nexport const macKeyHex = ${JSON.stringify(keys.macKey)};\n`;
    },
  };
}
