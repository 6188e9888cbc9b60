// The page's only entry point.
import { initFlow } from './startup.js';

document.addEventListener('DOMContentLoaded', initFlow);
