import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../i18n/I18nProvider.tsx';
import { OffcutRuleEditor } from './OffcutRuleEditor';
import { defaultOffcutRule, type OffcutRule } from './resultModel';

const client = {
  getSystemLocale: async () => 'en-US',
  listInstalledLangPacks: async () => [],
  saveInstalledLangPack: async () => undefined,
  removeInstalledLangPack: async () => undefined,
};

function mount(rule: OffcutRule, props: { readOnly?: boolean; compact?: boolean } = {}) {
  const onChange = vi.fn();
  render(
    <I18nProvider client={client}>
      <OffcutRuleEditor rule={rule} onChange={onChange} {...props} />
    </I18nProvider>,
  );
  return onChange;
}

afterEach(cleanup);

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(navigator, 'languages', 'get').mockReturnValue(['en-US']);
});

describe('OffcutRuleEditor', () => {
  it('gives a switched test to onChange as a normalized rule', () => {
    const onChange = mount(defaultOffcutRule());
    fireEvent.click(screen.getByRole('checkbox', { name: '3. Minimum Surface Area' }));
    expect(onChange).toHaveBeenCalledWith({ ...defaultOffcutRule(), useMinArea: true });
    expect(screen.queryByTestId('offcut-rule-combinator')).toBeNull();
  });

  it('changes nothing when read-only', () => {
    const onChange = mount({ ...defaultOffcutRule(), useMinArea: true }, { readOnly: true });
    for (const button of screen.getAllByRole('button')) {
      expect(button).toHaveProperty('disabled', true);
      fireEvent.click(button);
    }
    for (const box of screen.getAllByRole('checkbox')) expect(box).toHaveProperty('disabled', true);
    expect(screen.getByTestId('offcut-rule-minAreaM2')).toHaveProperty('disabled', true);
    expect(onChange).not.toHaveBeenCalled();
  });

  it('leaves descriptions and the simulator out when compact', () => {
    mount(defaultOffcutRule(), { compact: true });
    expect(screen.queryByTestId('offcut-rule-simulator')).toBeNull();
    expect(screen.queryByText(/treated as a narrow strip/)).toBeNull();
  });
});
