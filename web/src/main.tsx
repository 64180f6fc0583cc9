import { createRoot } from 'react-dom/client';

function App() {
  return <div className="tgf-boot">Thimble Groove</div>;
}

createRoot(document.getElementById('root')!).render(<App />);
