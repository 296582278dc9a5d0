import { describe, expect, it } from 'vitest';
import { CUSTOMER_NAME_CHARS, planTexts, PROJECT_NAME_CHARS } from './reportPages.ts';

describe('planTexts', () => {
  it.each([
    ['a usual customer stays whole', 'Hansen Tischlerei', 'Hansen Tischlerei'],
    ['a 5,000-character customer ends in an ellipsis at the limit', 'A'.repeat(5000), `${'A'.repeat(CUSTOMER_NAME_CHARS - 1)}…`],
    ['characters beyond the basic plane count once', '🪵'.repeat(CUSTOMER_NAME_CHARS + 1), `${'🪵'.repeat(CUSTOMER_NAME_CHARS - 1)}…`],
    ['no customer stays empty', '  ', ''],
  ])('%s', (_name, customerName, shown) => {
    expect(planTexts({ projectName: 'Hall', customerName }, null).customer).toBe(shown);
  });

  it('a pasted project name is held to one header line', () => {
    expect([...planTexts({ projectName: 'P'.repeat(400) }, null).project]).toHaveLength(PROJECT_NAME_CHARS);
  });
});
