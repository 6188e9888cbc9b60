// The page's only entry point, and the one place that connects the layers:
// the view table goes into the router, and the router answers the view
// requests that features send up.
// The language first: its catalogue is asked for before any other module runs.
import './language-start.js';
import { VIEWS } from './view-table.js';
import { setViewTable, switchView, renderView, dashboardDrawn } from './router.js';
import { answerViewRequests } from './view-requests.js';
import { initFlow } from './startup.js';
import { requestNoteForm } from './views/notes-ui.js';

setViewTable(VIEWS);
answerViewRequests({
  show: switchView, redraw: (view) => renderView(view), drawn: dashboardDrawn, noteForm: requestNoteForm,
});
document.addEventListener('DOMContentLoaded', initFlow);
