// The overview's projection for a month in progress: "On course for about
// …" under the Pageviews tile, placed once the weeks before are read and
// only while the drawing that asked is the current one. Daily figures are
// pageviews alone, so the sessions tile gets none (a total of sessions
// cannot be projected from days it does not have).
import { readProjection } from '../figures.js';
import { projectionLead, projectionFigure, projectionTitle } from '../projection.js';

export async function fillProjection(ctx, answer, tileIndex = 0) {
  const projection = await readProjection(ctx.site, ctx.range, answer);
  if (!projection || !ctx.current()) return;
  const card = ctx.container.querySelectorAll('.tgl-kpi-grid > .tgl-kpi-card')[tileIndex];
  if (!card) return;
  const old = card.querySelector('.tgl-kpi-projection');
  if (old) old.remove();
  const line = document.createElement('p');
  line.className = 'tgl-kpi-projection';
  // The figure and its range stay on one line in a narrow tile.
  const figure = document.createElement('span');
  figure.className = 'tgl-kpi-projection-figure';
  figure.textContent = projectionFigure(projection);
  const { before, after } = projectionLead();
  line.append(...[before, figure, after].filter((part) => part !== ''));
  line.title = projectionTitle(projection);
  card.append(line);
}
