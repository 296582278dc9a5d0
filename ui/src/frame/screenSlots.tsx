// The screens of the other subsystems, mounted by the root under their own names and with their
// own properties. Each placeholder here is replaced by a re-export of the real screen as it lands.
import type { ReactNode } from 'react';
import { NotAvailablePanel } from './NotAvailablePanel';

export { ProjectsHome } from '../jobs/ProjectsHome';
export { SaveJobDialog } from '../jobs/SaveJobDialog';
export { WarehouseQueue } from '../jobs/WarehouseQueue';
export { StockTree } from '../stock/StockTree';
export { CustomersView } from '../customers/CustomersView';

type Props = Record<string, unknown> & { children?: ReactNode };

const slot = (name: string, tour?: string, compact = false) => {
  const Screen = (props: Props) => {
    void props;
    return <NotAvailablePanel name={name} tour={tour} compact={compact} />;
  };
  Screen.displayName = name;
  return Screen;
};

// Dialogs draw nothing while closed; an open one that is not built yet says so in a corner,
// over the screen, instead of taking room from it.
const dialog = (name: string) => {
  const Dialog = (props: Props) =>
    props.open ? (
      <div className="fixed bottom-3 end-3 z-50 w-64 shadow-xl" role="status">
        <NotAvailablePanel name={name} compact />
      </div>
    ) : null;
  Dialog.displayName = name;
  return Dialog;
};

export const UsersRolesAdmin = (props: Props) => (
  <NotAvailablePanel name="UsersRolesAdmin" tour={props.activeTab === 'audit' ? 'audit-log-module' : 'users-roles-module'} />
);
const SettingsAsDialog = dialog('SettingsDialog');
export const SettingsDialog = (props: Props) =>
  props.inline ? <NotAvailablePanel name="SettingsDialog" /> : <SettingsAsDialog {...props} />;
export const SystemPage = slot('SystemPage');
export const LanGuardScreen = slot('LanGuardScreen');
export const LoginScreen = slot('LoginScreen');

export const OptimizationDrawer = slot('OptimizationDrawer', 'solver-setup', true);
export const AreaEditor = slot('AreaEditor', 'target-areas', true);
export const KpiPanel = slot('KpiPanel', undefined, true);
export const OffcutPanel = slot('OffcutPanel', undefined, true);
export const CutListTable = slot('CutListTable');
export const SheetCanvas = slot('SheetCanvas');
export const AssemblyMapCanvas = slot('AssemblyMapCanvas');

export const LabelsDialog = dialog('LabelsDialog');
export const ReportPreviewDialog = dialog('ReportPreviewDialog');
export const UpdaterDialog = dialog('UpdaterDialog');
export const AboutDialog = dialog('AboutDialog');
export const ExportDestinationDialog = dialog('ExportDestinationDialog');
export const DxfExportDialog = dialog('DxfExportDialog');
export const StorageDialog = dialog('StorageDialog');
export const LogsDialog = dialog('LogsDialog');
export const DisclaimerGate = dialog('DisclaimerGate');
export const GuidedTour = dialog('GuidedTour');
