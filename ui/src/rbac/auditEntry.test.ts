import { describe, expect, it } from 'vitest';
import { buildAuditEntry } from './rbacModel.ts';

const facts = { user: null, role: null, stationLabel: 'Saw-PC', targetId: 't1', targetName: 'Kitchen', summary: 's', nowMs: 1 };

describe('audit entries', () => {
  it.each([
    ['JOB_STATUS_CHANGED', 'JOB'],
    ['STOCK_UPDATED', 'MATERIAL'],
    ['CUSTOMER_CREATED', 'CUSTOMER'],
    ['ROLE_DELETED', 'ROLE'],
    ['PIN_LOCKOUT', 'USER'],
    ['SUPERADMIN_BIOMETRIC_LOGIN', 'SYSTEM'],
    ['DISCLAIMER_ACCEPTED', 'LEGAL'],
  ] as const)('%s acts on a %s', (action, targetType) => {
    expect(buildAuditEntry({ ...facts, action })).toMatchObject({ action, target_type: targetType, target_id: 't1', target_name: 'Kitchen' });
  });

  it('takes only known actions, by name', () => {
    // @ts-expect-error an action the log does not know
    void (() => buildAuditEntry({ ...facts, action: 'JOB_SAVED' }));
    // @ts-expect-error the facts go by name, not by place
    void (() => buildAuditEntry(null, null, 'Saw-PC', 'JOB_DELETED', 't1', 'Kitchen', 's'));
    expect(buildAuditEntry({ ...facts, action: 'JOB_DELETED' }).target_type).toBe('JOB');
  });
});
