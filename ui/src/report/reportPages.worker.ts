// Report pages drawn off the page's thread, a share of the pages per worker.
import { offscreenDrawingEnv } from '../pages/pageCanvas';
import { answerPageRequests } from '../pages/pagePool';
import { reportPageDrawer } from './reportRenderer';
import type { ReportJob } from './reportWorkers';

answerPageRequests<ReportJob>(({ result, sheet, pack, options }, scale) => reportPageDrawer(result, sheet, pack, options, offscreenDrawingEnv, scale));
