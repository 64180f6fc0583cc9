import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './ui/fonts.css';
import './ui/shell.css';
import './ui/theme.css';
import { applyAddressSettings } from './shell/settings';
import { storedTheme } from './shell/theme';
import { installBackspaceGuard } from './shell/backspaceGuard';
import { installDropDownHandBack } from './shell/dropDownFocus';
import { startUiScale } from './shell/uiScale';
import { ErrorBoundary } from './ui/ErrorBoundary';
import { App } from './ui/App';
import { captureTools } from './ui/captureTools';

const DESIGN_WIDTH = 1440;
const DESIGN_HEIGHT = 988;

applyAddressSettings(location.search);
document.documentElement.setAttribute('data-theme', storedTheme());
installBackspaceGuard();
installDropDownHandBack();
startUiScale(DESIGN_WIDTH, DESIGN_HEIGHT);

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ErrorBoundary>
      <App captureTools={captureTools} />
    </ErrorBoundary>
  </StrictMode>,
);
