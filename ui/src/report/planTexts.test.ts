import { describe, expect, it } from 'vitest';
import { planTexts } from './reportPages.ts';

describe('planTexts', () => {
  it.each([
    ['a usual customer stays whole', 'Hansen Tischlerei', 'Hansen Tischlerei'],
    ['a 5,000-character customer ends in an ellipsis at 80 characters', 'A'.repeat(5000), `${'A'.repeat(79)}…`],
    ['characters beyond the basic plane count once', '🪵'.repeat(81), `${'🪵'.repeat(79)}…`],
    ['no customer stays empty', '  ', ''],
  ])('%s', (_name, customerName, shown) => {
    expect(planTexts({ projectName: 'Hall', customerName }, null).customer).toBe(shown);
  });

  it('a pasted project name is held to one header line', () => {
    expect([...planTexts({ projectName: 'P'.repeat(400) }, null).project]).toHaveLength(120);
  });
});
