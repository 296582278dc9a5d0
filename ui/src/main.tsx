import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { FramePreview } from './frame/FramePreview';
import { ThemeProvider } from './theme/ThemeProvider';
import './theme/index.css';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ThemeProvider>
      <FramePreview />
    </ThemeProvider>
  </StrictMode>,
);
