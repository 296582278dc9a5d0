// The screens of the other subsystems, mounted by the root under their own names and with their
// own properties. Each placeholder here is replaced by a re-export of the real screen as it lands.
import type { ComponentProps, ReactNode } from 'react';
import { SystemPage as AdminSystemPage } from '../admin/SystemPage';
import { NotAvailablePanel } from './NotAvailablePanel';
import { StorageDialog } from './StorageDialog';

export { ProjectsHome } from '../jobs/ProjectsHome';
export { SaveJobDialog } from '../jobs/SaveJobDialog';
export { WarehouseQueue } from '../jobs/WarehouseQueue';
export { StockTree } from '../stock/StockTree';
export { CustomersView } from '../customers/CustomersView';

type Props = Record<string, unknown> & { children?: ReactNode };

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

export { UsersRolesAdmin } from '../admin/UsersRolesAdmin';
export { SettingsDialog } from '../settings/SettingsDialog';
// The console draws the storage dialog in place. The superadmin console holds every right, the host PIN included.
const ConsoleStorageView = (props: Record<string, unknown>) => <StorageDialog {...props} canSeeHostPin />;
export const SystemPage = (props: ComponentProps<typeof AdminSystemPage>) => (
  <AdminSystemPage {...props} StorageView={ConsoleStorageView} />
);
export { LanGuardScreen } from './LanGuardScreen';
export { LoginScreen } from '../admin/LoginScreen';

export { OptimizationDrawer } from '../solver/OptimizationDrawer';
export { AreaEditor } from '../areas/AreaEditor';
export { KpiPanel } from '../solver/KpiPanel';
export { OffcutPanel } from '../result/OffcutPanel';
export { PanelTable as CutListTable } from '../result/PanelTable';
export { SheetCanvas } from '../result/SheetCanvas';
export { AssemblyMapCanvas } from '../areas/AssemblyMapCanvas';

export { LabelsDialog } from '../labels/LabelsDialog';
export { ReportPreviewDialog } from '../report/ReportPreviewDialog';
export { UpdaterDialog } from '../settings/UpdaterDialog';
export { AboutDialog } from './AboutDialog';
export { ExportDestinationDialog } from '../report/ExportDestinationDialog';
export { DxfExportDialog } from '../report/DxfExportDialog';
export { StorageDialog };
export { LogsDialog } from './LogsDialog';
export { DisclaimerGate } from '../disclaimer/DisclaimerGate';
export { GuidedTour } from './GuidedTour';
