import { act, render, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { englishText } from '../i18n/translate.ts';
import { loadLocalDocument, saveLocalDocument, setLocalSealer, VAULT_KEY } from '../workspace/localStore.ts';
import { LocalCopyBanner } from './LocalCopyBanner.tsx';

afterEach(() => localStorage.clear());

it('says once that the browser keeps no local copy, and goes when a copy is kept again', () => {
  setLocalSealer(null);
  const doc = loadLocalDocument(null, 1000);
  render(<LocalCopyBanner t={englishText} />);
  expect(screen.queryByTestId('local-copy-refused')).toBeNull();
  const original = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key: string, value: string) {
    if (key === VAULT_KEY) throw new DOMException('full', 'QuotaExceededError');
    original.call(this, key, value);
  };
  try {
    act(() => saveLocalDocument(doc));
    act(() => saveLocalDocument(doc));
  } finally {
    Storage.prototype.setItem = original;
  }
  expect(screen.getAllByTestId('local-copy-refused')).toHaveLength(1);
  expect(screen.getByTestId('local-copy-refused').textContent).toBe(englishText('vaultSave.localCopyRefused'));
  act(() => saveLocalDocument(doc));
  expect(screen.queryByTestId('local-copy-refused')).toBeNull();
});
