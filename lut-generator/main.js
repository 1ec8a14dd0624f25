// Entry module of the page: starts everything once, top to bottom, in this order.
// Each step's module keeps its own tables and module-level state; importing it sets them up.
import { $ } from './dom.js';
import { nimbraMagic } from './particles.js';
import { wireDropZone } from './intake.js';
import { wireDemo } from './demo.js';
import { wirePreview } from './preview.js';
import { wireSelects, fcpInfo } from './selection.js';
import { wireSliders } from './sliders.js';
import { wireExport } from './export.js';
import { startPool } from './pool.js';

// 1. Tables and state: the engine and the UI modules set theirs up on import. The engine pool's
//    workers start now, so they are ready before the first picture arrives.
startPool();

// 2. Drop zones and the demo button.
wireDropZone('dRef', 'ref');
wireDropZone('dSrc', 'src');
wireDemo();

// 3. Compare view.
wirePreview();

// 4. Profile and output selects.
wireSelects();

// 5. Slider tabs (Look tab first) and the first guidance text.
wireSliders();
fcpInfo();

// 6. Download handler.
wireExport();

// 7. Last, the particles: their click listener follows the download handler's, so the export
//    has taken its state before the burst starts; the burst plays while the pool computes.
nimbraMagic($('dl'));
