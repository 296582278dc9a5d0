// A small English table for the machinery's tests, so they do not depend on the real tables.
export const TEST_ENGLISH: Record<string, string> = {
  'app.windowTitle': 'Korva — by Velmar',
  'logsModal.title': 'Diagnostic Logs',
  'langModal.autoDesc': 'Detected system: {system} → Active: {resolved}',
  'common.close': 'Close',
};

export const testMessageTables = async () => {
  const actual = await import('../i18n/messageTables');
  return {
    ...actual,
    ENGLISH_TABLE: TEST_ENGLISH,
    ENGLISH_KEYS: Object.keys(TEST_ENGLISH),
    isEnglishKey: (key: string) => Object.hasOwn(TEST_ENGLISH, key),
  };
};
