// The IndexedDB store that holds the local copy's text under its local-storage key: the page's
// sealing worker writes it there, and the page reads it back at start-up.

// The copy's key, in local storage (older copies, and where IndexedDB cannot be had) and in IndexedDB.
export const VAULT_KEY = 'kavopt.vault_kavdb.v2';
// Where the copy is: the mark of the text kept in IndexedDB, or LOCAL_STAMP for local storage's.
// Read without waiting, it tells a page whether the copy changed behind it.
export const WHERE_KEY = 'kavopt.vault_kavdb.v2.where';
export const LOCAL_STAMP = 'localstorage';

export interface CopyStore {
  get(key: string): Promise<string | null>;
  put(key: string, text: string): Promise<void>;
  remove(key: string): Promise<void>;
}

// What the local-storage stamp holds for a text kept in IndexedDB: its length and its first 80
// characters, the 60-byte header with the nonce and the tag over the whole container, so texts
// with the same mark are the same text. A mark holds a space; Base64 never does.
export function copyMark(text: string): string {
  return `indexeddb ${text.length} ${text.slice(0, 80)}`;
}

export const isCopyMark = (value: string | null): boolean => value !== null && value.startsWith('indexeddb ');

export function indexedDbCopyStore(): CopyStore | null {
  if (typeof indexedDB === 'undefined') return null;
  const open = () =>
    new Promise<IDBDatabase>((resolve, reject) => {
      const request = indexedDB.open('korva-local-copy', 1);
      request.onupgradeneeded = () => request.result.createObjectStore('copy');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  let db: Promise<IDBDatabase> | null = null;
  const run = <T>(mode: IDBTransactionMode, act: (store: IDBObjectStore) => IDBRequest<T>) => {
    const opening = (db ??= open());
    // A store that failed to open is tried again next time.
    opening.catch(() => {
      if (db === opening) db = null;
    });
    return opening.then(
      (opened) =>
        new Promise<T>((resolve, reject) => {
          const tx = opened.transaction('copy', mode);
          const request = act(tx.objectStore('copy'));
          tx.oncomplete = () => resolve(request.result);
          tx.onerror = () => reject(tx.error);
          tx.onabort = () => reject(tx.error);
        }),
    );
  };
  return {
    get: async (key) => {
      const value = await run('readonly', (store) => store.get(key));
      return typeof value === 'string' ? value : null;
    },
    put: async (key, text) => void (await run('readwrite', (store) => store.put(text, key))),
    remove: async (key) => void (await run('readwrite', (store) => store.delete(key))),
  };
}
