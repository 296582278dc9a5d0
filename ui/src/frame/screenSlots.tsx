// The screens of the other subsystems, mounted by the root under their own names and with their
// own properties.
import type { ComponentProps } from 'react';
import { SystemPage as AdminSystemPage } from '../admin/SystemPage';
import { StorageDialog } from './StorageDialog';

export { ProjectsHome } from '../jobs/ProjectsHome';
export { SaveJobDialog } from '../jobs/SaveJobDialog';
export { WarehouseQueue } from '../jobs/WarehouseQueue';
export { StockTree } from '../stock/StockTree';
export { CustomersView } from '../customers/CustomersView';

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
