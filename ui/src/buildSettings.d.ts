// Filled in by the build (see buildSettings.ts beside vite.config.ts).
declare const __KORVA_PIN_HASH_PREFIX__: string;

declare module 'virtual:korva-container-keys' {
  export const cipherKeyHex: string;
  export const macKeyHex: string;
}
