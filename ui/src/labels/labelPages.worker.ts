// Label pages drawn off the page's thread, a share of the pages per worker.
import { offscreenDrawingEnv } from '../pages/pageCanvas';
import { answerPageRequests } from '../pages/pagePool';
import type { LabelJob } from './labelPages';
import { labelPageDrawer } from './labelSheets';

answerPageRequests<LabelJob>(({ labels, options, pack }) => labelPageDrawer(labels, options, pack, offscreenDrawingEnv));
