// Entry module of the page: starts everything once, top to bottom, in this order.
// Each step's module keeps its own tables and module-level state; importing it sets them up.
import { $ } from './dom.js';
import { nimbraMagic } from './particles.js';

// 1. Tables and state: the engine and the UI modules set theirs up on import.

// 2. Drop zones and the demo button.

// 3. Compare view.

// 4. Profile and output selects.

// 5. Slider tabs (Look tab first) and the first guidance text.

// 6. Download handler.

// 7. Last, the particles: their click listener must follow the download handler's,
//    so a burst starts once the export has finished.
nimbraMagic($('dl'));
