/*
 * Supplies the script that diagramPage puts in the page's last script element, after the seeded
 * random script that defines window.quilloResetRandom and after the Mermaid script. It reads its
 * input only from the #sources, #layout and #theme JSON elements and writes its output only into
 * #results, which readDrawings (draw.cc) parses from the dumped DOM. Each source in turn is drawn,
 * redrawn top to bottom when that is narrower, measured for its smallest label before cleaning,
 * cleaned, and moved into its own div. A failing source is caught on its own, so the others are
 * still drawn and each index still gets its div.
 */
#include "diagram/page_script.h"

namespace quillo::diagram {

// Runs in the page after the drawing library has loaded. It draws each
// source of the JSON list in #sources into its own div[data-index] of
// #results (or sets data-error to the library's message), then reworks
// every drawing so that it survives an editor that keeps inline SVG but
// drops style sheets, ids, classes, clip paths and foreignObject:
// - the computed paint and font of each element go into its style attribute
//   (written where they differ from the parent's, so inheritance rebuilds
//   them), paints that point at gradients become plain colours, and a
//   transform the style sheet sets becomes the attribute;
// - each marker (arrowhead) is copied next to its line as a transformed
//   group at the line's end;
// - what draws nothing or hides (style, defs, markers, clip paths,
//   gradients, display:none) is removed, and a label still drawn as HTML
//   becomes SVG text in place of its foreignObject;
// - two flaws of the library's plain-text labels are mended, and a Gantt
//   chart's line for today goes, since it would change the output daily;
// - a flowchart from left to right that would need sideways scrolling in
//   the phone column (#layout) is drawn from top to bottom when that needs
//   less, and each drawing's smallest label size (in its own units) goes
//   into data-smallest-label, from which its shown width is chosen;
// - with the theme's colours (#theme, Mermaid's theme variables) the
//   drawing follows the page into dark mode (followPage).
// Ids, classes and sizes are left to the C++ side (svg_cleaner.h).
// #results gets data-done at the end, or data-failed when the library
// itself could not run.
std::string_view drawingScript() {
  // The view refers to a string literal, so it stays valid for the whole run. The text is placed
  // unescaped inside a script element, so it must never contain "</script", nor the raw string's
  // closing delimiter. The smallest label is measured before clean() because cleaning removes
  // elements and rewrites styles. The final sweep of body children runs after both the per-source
  // and the outer catch, so data-done is set even when data-failed is.
  return R"js(
(async () => {
  'use strict';
  // Inherited properties: written where an element's value differs from its
  // parent's, and in full on the root, so that the tree reproduces them
  // once the style sheet is gone.
  const INHERITED = ['fill', 'fill-opacity', 'fill-rule', 'stroke', 'stroke-width',
    'stroke-opacity', 'stroke-dasharray', 'stroke-dashoffset', 'stroke-linecap',
    'stroke-linejoin', 'stroke-miterlimit', 'font-family', 'font-size', 'font-style',
    'font-weight', 'letter-spacing', 'text-anchor', 'dominant-baseline', 'visibility'];
  // Properties that are not inherited, with the value that needs no writing.
  const OWN = {'opacity': '1', 'alignment-baseline': 'auto', 'baseline-shift': '0px',
    'text-decoration-line': 'none'};
  // Elements that draw nothing themselves and are dropped by the cleaning.
  const NOT_DRAWN = new Set(['style', 'defs', 'marker', 'clipPath', 'mask', 'linearGradient',
    'radialGradient', 'pattern', 'filter', 'symbol', 'script', 'title', 'desc', 'metadata',
    'foreignObject']);
  // Attributes that point into `defs` or that the editor drops.
  const DROPPED_ATTRIBUTES = ['marker-start', 'marker-mid', 'marker-end', 'clip-path', 'mask',
    'filter'];

  function hexColor(value) {
    const m = /^rgba?\((\d+), (\d+), (\d+)(?:, ([\d.]+))?\)$/.exec(value);
    if (!m) return value;
    if (m[4] !== undefined) {
      if (Number(m[4]) === 1) return hexColor('rgb(' + m[1] + ', ' + m[2] + ', ' + m[3] + ')');
      return 'rgba(' + m[1] + ',' + m[2] + ',' + m[3] + ',' + m[4] + ')';
    }
    return '#' + [m[1], m[2], m[3]].map((c) => Number(c).toString(16).padStart(2, '0')).join('');
  }

  function number(n) {
    const s = (Math.round(n * 1000) / 1000).toFixed(3).replace(/\.?0+$/, '');
    return s === '-0' ? '0' : s;
  }

  function referenced(svg, value) {
    const m = /^url\("?#([^")]*)"?\)/.exec(value);
    if (!m) return null;
    return svg.querySelector('#' + CSS.escape(m[1]));
  }

  // A paint that points at a gradient or pattern, which the editor cannot
  // keep, becomes the gradient's first colour.
  function plainPaint(svg, value) {
    if (!value.startsWith('url(')) return value;
    const target = referenced(svg, value);
    const stop = target && target.querySelector('stop');
    if (!stop) {
      const fallback = /\)\s+(.+)$/.exec(value);
      return fallback ? fallback[1] : 'none';
    }
    return getComputedStyle(stop).getPropertyValue('stop-color');
  }

  // A transform set by the style sheet (a milestone's rotation) as the
  // attribute, origin included; null where the attribute already says it.
  function styledTransform(el, cs) {
    const m = /^matrix\(([^)]*)\)$/.exec(cs.getPropertyValue('transform'));
    if (!m || !el.transform) return null;
    const [a, b, c, d, e, f] = m[1].split(',').map(Number);
    const origin = cs.getPropertyValue('transform-origin').split(' ').map(parseFloat);
    let ox = origin[0] || 0;
    let oy = origin[1] || 0;
    if (cs.getPropertyValue('transform-box') === 'fill-box' && el.getBBox) {
      const box = el.getBBox();
      ox += box.x;
      oy += box.y;
    }
    const own = el.transform.baseVal.consolidate();
    const o = own ? own.matrix : new DOMMatrix();
    const near = (x, y) => Math.abs(x - y) < 1e-3 * Math.max(1, Math.abs(x));
    if (ox === 0 && oy === 0 && near(a, o.a) && near(b, o.b) && near(c, o.c) && near(d, o.d) &&
        near(e, o.e) && near(f, o.f)) {
      return null;
    }
    let text = 'matrix(' + [a, b, c, d, e, f].map(number).join(' ') + ')';
    if (ox !== 0 || oy !== 0) {
      text = 'translate(' + number(ox) + ' ' + number(oy) + ') ' + text + ' translate(' +
          number(-ox) + ' ' + number(-oy) + ')';
    }
    return text;
  }

  function snapshot(svg, el) {
    const cs = getComputedStyle(el);
    const values = {};
    for (const p of INHERITED) values[p] = cs.getPropertyValue(p);
    for (const p of Object.keys(OWN)) values[p] = cs.getPropertyValue(p);
    values['fill'] = plainPaint(svg, values['fill']);
    values['stroke'] = plainPaint(svg, values['stroke']);
    values.display = cs.getPropertyValue('display');
    values.transform = styledTransform(el, cs);
    values.markerStart = cs.getPropertyValue('marker-start');
    values.markerEnd = cs.getPropertyValue('marker-end');
    return values;
  }

  // Family names need no quotes when they are plain words and no generic
  // family's name; the others keep theirs, as single quotes inside the
  // attribute's double ones.
  function familyList(value) {
    const generic = /^(serif|sans-serif|monospace|cursive|fantasy|system-ui|math|emoji|inherit|initial|unset|default)$/i;
    return value.replace(/"([^"]*)"/g, (quoted, name) =>
      /^[A-Za-z][A-Za-z0-9-]*( [A-Za-z][A-Za-z0-9-]*)*$/.test(name) && !generic.test(name)
          ? name : "'" + name.replace(/'/g, "\\'") + "'");
  }

  function styleText(values, parentValues) {
    const parts = [];
    for (const p of INHERITED) {
      if (parentValues && parentValues[p] === values[p]) continue;
      let v = values[p];
      if (p === 'fill' || p === 'stroke') v = hexColor(v);
      if (p === 'font-family') v = familyList(v);
      parts.push(p + ':' + v);
    }
    for (const [p, initial] of Object.entries(OWN)) {
      if (values[p] === initial || values[p] === '') continue;
      parts.push(p + ':' + values[p]);
    }
    return parts.join(';');
  }

  // Where a marker sits on `el` and which way it points, in `el`'s user
  // space: the end point and the direction of the path there.
  function endPlacement(el, atStart) {
    const length = el.getTotalLength();
    const step = Math.min(0.5, length / 2);
    if (atStart) {
      const p = el.getPointAtLength(0);
      const q = el.getPointAtLength(step);
      return {x: p.x, y: p.y, angle: Math.atan2(q.y - p.y, q.x - p.x) * 180 / Math.PI};
    }
    const p = el.getPointAtLength(length);
    const q = el.getPointAtLength(Math.max(0, length - step));
    return {x: p.x, y: p.y, angle: Math.atan2(p.y - q.y, p.x - q.x) * 180 / Math.PI};
  }

  // The marker's content as a group drawn at the line's end, so that the
  // arrowhead survives without `defs` and `url(#…)` references.
  function drawMarker(el, values, marker, atStart, originals, snapshots) {
    if (typeof el.getTotalLength !== 'function') return null;
    const place = endPlacement(el, atStart);
    const orient = (marker.getAttribute('orient') || '0').trim();
    let angle = place.angle;
    if (orient === 'auto-start-reverse') {
      if (atStart) angle += 180;
    } else if (orient !== 'auto') {
      angle = marker.orientAngle.baseVal.value;
    }
    const strokeScale = marker.markerUnits.baseVal === SVGMarkerElement.SVG_MARKERUNITS_USERSPACEONUSE
        ? 1 : parseFloat(values['stroke-width']) || 1;
    const width = marker.markerWidth.baseVal.value;
    const height = marker.markerHeight.baseVal.value;
    let sx = 1;
    let sy = 1;
    const box = marker.getAttribute('viewBox') ? marker.viewBox.baseVal : null;
    if (box && box.width > 0 && box.height > 0) {
      sx = width / box.width;
      sy = height / box.height;
      const align = marker.preserveAspectRatio.baseVal;
      if (align.align !== SVGPreserveAspectRatio.SVG_PRESERVEASPECTRATIO_NONE) {
        const s = align.meetOrSlice === SVGPreserveAspectRatio.SVG_MEETORSLICE_SLICE
            ? Math.max(sx, sy) : Math.min(sx, sy);
        sx = s;
        sy = s;
      }
    }
    const group = document.createElementNS('http://www.w3.org/2000/svg', 'g');
    let transform = 'translate(' + number(place.x) + ' ' + number(place.y) + ')';
    if (number(angle) !== '0') transform += ' rotate(' + number(angle) + ')';
    transform += ' scale(' + number(sx * strokeScale) +
        (sx === sy ? '' : ' ' + number(sy * strokeScale)) + ')';
    const refX = marker.refX.baseVal.value;
    const refY = marker.refY.baseVal.value;
    if (refX !== 0 || refY !== 0) transform += ' translate(' + number(-refX) + ' ' + number(-refY) + ')';
    const own = el.getAttribute('transform');
    group.setAttribute('transform', own ? own + ' ' + transform : transform);
    // The marker's content inherits from the marker, not from the line.
    snapshots.set(group, snapshots.get(marker));
    for (const child of marker.children) {
      const copy = child.cloneNode(true);
      const from = [child, ...child.querySelectorAll('*')];
      const copies = [copy, ...copy.querySelectorAll('*')];
      copies.forEach((c, i) => originals.set(c, from[i]));
      group.appendChild(copy);
    }
    for (const p of ['fill', 'stroke']) {
      for (const node of [group, ...group.querySelectorAll('*')]) {
        const v = snapshots.get(originals.get(node));
        if (v && (v[p] === 'context-stroke' || v[p] === 'context-fill')) {
          const copy = Object.assign({}, v);
          copy[p] = v[p] === 'context-stroke' ? values['stroke'] : values['fill'];
          snapshots.set(node, copy);
        }
      }
    }
    return group;
  }

  // Two flaws of the drawing library when labels are plain SVG text: an
  // edge label's text painted in its own background colour (entity
  // relationships), and a circle node's label starting at the centre
  // instead of being centred on it (mind maps). An edge label stands on a
  // chip of `colours.chip`, solid in light and dark mode alike, in the
  // text colour that reads on it.
  function repairLabels(svg, colours) {
    for (const label of svg.querySelectorAll('g.edgeLabel')) {
      const rect = label.querySelector('rect');
      const texts = label.querySelectorAll('text');
      if (!rect || texts.length === 0) continue;
      rect.style.fill = colours.chip;
      colours.chips.add(rect);
      rect.style.fillOpacity = '1';
      rect.style.opacity = '1';
      for (const text of texts) text.style.fill = colours.chipText;
    }
    if (svg.getAttribute('aria-roledescription') !== 'mindmap') return;
    for (const circle of svg.querySelectorAll('g.node > circle')) {
      const text = circle.parentNode.querySelector('text');
      if (!text) continue;
      const box = text.getBBox();
      const shift = -(box.x + box.width / 2);
      if (Math.abs(shift) > 0.5) text.setAttribute('transform', 'translate(' + number(shift) + ' 0)');
    }
  }

  // "#abc" as "#aabbcc", as computed colours are written.
  function fullHex(value) {
    const v = String(value || '').toLowerCase();
    return /^#[0-9a-f]{3}$/.test(v) ? '#' + [...v.slice(1)].map((c) => c + c).join('') : v;
  }

  function rgbOf(hex) {
    const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/.exec(hex);
    return m ? [m[1], m[2], m[3]].map((c) => parseInt(c, 16)) : null;
  }

  function relativeLuminance(rgb) {
    const [r, g, b] = rgb.map((c) => {
      const s = c / 255;
      return s <= 0.03928 ? s / 12.92 : Math.pow((s + 0.055) / 1.055, 2.4);
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  }

  // Black or white, whichever stands out more on `hex`.
  function textOn(hex) {
    const rgb = rgbOf(fullHex(hexColor(hex)));
    if (!rgb) return '#000000';
    const l = relativeLuminance(rgb);
    return (l + 0.05) / 0.05 >= 1.05 / (l + 0.05) ? '#000000' : '#ffffff';
  }

  // `rgb` as a colour laid over `page` at the least opacity that gives it:
  // the same colour on the theme's page, a tint of its hue on a darker one.
  function seeThrough(rgb, page) {
    let alpha = 0;
    for (let i = 0; i < 3; i++) {
      const d = rgb[i] - page[i];
      if (d < 0) alpha = Math.max(alpha, -d / page[i]);
      if (d > 0) alpha = Math.max(alpha, d / (255 - page[i]));
    }
    if (alpha === 0) return {color: 'none', alpha: 1};
    const color = rgb.map((c, i) => Math.min(255, Math.max(0, Math.round((c - (1 - alpha) * page[i]) / alpha))));
    return {color: '#' + color.map((c) => c.toString(16).padStart(2, '0')).join(''), alpha};
  }

  // WeChat's dark mode recolours the page and the text around a drawing but
  // not the drawing itself. So the theme's text colour (labels and lines)
  // becomes the text colour in effect, which the card's dark-mode colour
  // turns light, and a pale fill becomes a see-through tint, which darkens
  // with the page; strong colours read on both and stay.
  const PALE = 0.5;
  function followPage(values, isText, colours) {
    const out = Object.assign({}, values);
    for (const p of ['fill', 'stroke']) {
      const value = hexColor(values[p]);
      if (value === colours.text) {
        out[p] = 'currentColor';
        continue;
      }
      const rgb = rgbOf(value);
      if (isText || !rgb) continue;
      // On a light page, a fill lighter still (white rows, white boxes) is
      // the page to a reader: left out, it turns dark with the page.
      if (rgb.every((c, i) => c >= colours.page[i]) && relativeLuminance(colours.page) > 0.5) {
        out[p] = 'none';
        continue;
      }
      const tint = seeThrough(rgb, colours.page);
      if (tint.alpha > PALE && tint.color !== 'none') continue;
      out[p] = tint.color;
      const opacity = parseFloat(values[p + '-opacity']);
      out[p + '-opacity'] = number((isNaN(opacity) ? 1 : opacity) * tint.alpha);
    }
    return out;
  }

  // A label drawn as HTML (some diagram kinds ignore htmlLabels) would be
  // lost with its foreignObject: its text goes in its place, centred.
  function plainLabels(svg) {
    for (const object of [...svg.querySelectorAll('foreignObject')]) {
      const words = object.textContent.replace(/\s+/g, ' ').trim();
      if (!words) continue;
      let inner = object;
      while (inner.firstElementChild) inner = inner.firstElementChild;
      const cs = getComputedStyle(inner);
      const text = document.createElementNS('http://www.w3.org/2000/svg', 'text');
      const x = object.x.baseVal.value + object.width.baseVal.value / 2;
      const y = object.y.baseVal.value + object.height.baseVal.value / 2;
      text.setAttribute('x', number(x));
      text.setAttribute('y', number(y));
      text.style.fill = cs.getPropertyValue('color');
      text.style.fontFamily = cs.getPropertyValue('font-family');
      text.style.fontSize = cs.getPropertyValue('font-size');
      text.style.fontWeight = cs.getPropertyValue('font-weight');
      text.style.fontStyle = cs.getPropertyValue('font-style');
      text.style.textAnchor = 'middle';
      text.style.dominantBaseline = 'central';
      text.style.stroke = 'none';
      text.textContent = words;
      object.replaceWith(text);
    }
  }

  function clean(svg, colours) {
    plainLabels(svg);
    if (colours) repairLabels(svg, colours);
    // Gantt charts mark today's date: the output would change every day.
    svg.querySelectorAll('g.today').forEach((n) => n.remove());
    const snapshots = new Map();
    // Each copy (of a marker's or a used element's content) to the element
    // it copies, whose computed style it keeps.
    const originals = new Map();
    for (const el of [svg, ...svg.querySelectorAll('*')]) snapshots.set(el, snapshot(svg, el));

    // Arrowheads first, while the lines are laid out.
    for (const el of svg.querySelectorAll('*')) {
      const values = snapshots.get(el);
      if (el.closest('marker, defs')) continue;
      for (const [which, atStart] of [['markerStart', true], ['markerEnd', false]]) {
        if (!values[which] || values[which] === 'none') continue;
        const marker = referenced(svg, values[which]);
        if (!marker || marker.tagName !== 'marker') continue;
        const group = drawMarker(el, values, marker, atStart, originals, snapshots);
        if (group) el.parentNode.insertBefore(group, el.nextSibling);
      }
    }

    // Inline the copies a `use` element shows.
    for (const use of svg.querySelectorAll('use')) {
      const target = referenced(svg, 'url(' + (use.getAttribute('href') ||
          use.getAttribute('xlink:href') || '') + ')');
      if (!target) { use.remove(); continue; }
      const group = document.createElementNS('http://www.w3.org/2000/svg', 'g');
      const x = use.x.baseVal.value;
      const y = use.y.baseVal.value;
      let transform = use.getAttribute('transform') || '';
      if (x !== 0 || y !== 0) transform = (transform + ' translate(' + number(x) + ' ' + number(y) + ')').trim();
      if (transform) group.setAttribute('transform', transform);
      const copy = target.cloneNode(true);
      const from = [target, ...target.querySelectorAll('*')];
      const copies = [copy, ...copy.querySelectorAll('*')];
      copies.forEach((c, i) => originals.set(c, from[i]));
      snapshots.set(group, snapshots.get(use));
      group.appendChild(copy);
      use.replaceWith(group);
    }

    // Drop what the editor would break or remove anyway.
    for (const el of [...svg.querySelectorAll('*')]) {
      if (!el.isConnected) continue;
      if (NOT_DRAWN.has(el.tagName) && el.tagName !== 'title' && el.tagName !== 'desc') {
        el.remove();
        continue;
      }
      const values = snapshots.get(originals.get(el) || el);
      if (values && values.display === 'none') el.remove();
    }

    // Computed style onto every element.
    const followed = new Map();
    const valuesOf = (n) => {
      const own = snapshots.has(n) ? snapshots.get(n) : snapshots.get(originals.get(n));
      if (!own || !colours || colours.chips.has(n)) return own;
      if (!followed.has(n)) followed.set(n, followPage(own, n.tagName === 'text' || n.tagName === 'tspan', colours));
      return followed.get(n);
    };
    for (const el of [svg, ...svg.querySelectorAll('*')]) {
      for (const p of INHERITED.concat(Object.keys(OWN), DROPPED_ATTRIBUTES)) el.removeAttribute(p);
      if (el.tagName === 'title' || el.tagName === 'desc') {
        el.removeAttribute('style');
        continue;
      }
      const values = valuesOf(el);
      const text = values ? styleText(values, el === svg ? null : valuesOf(el.parentNode)) : '';
      if (values && values.transform) el.setAttribute('transform', values.transform);
      el.removeAttribute('transform-origin');
      if (text) el.setAttribute('style', text); else el.removeAttribute('style');
    }
  }

  // The smallest label of a drawing, in the drawing's own units: a text's
  // font size times the scale its groups draw it at.
  function smallestLabel(svg) {
    const toDrawing = svg.getScreenCTM().inverse();
    let smallest = Infinity;
    for (const el of svg.querySelectorAll('text, tspan')) {
      if (!Array.from(el.childNodes).some((c) => c.nodeType === 3 && /\S/.test(c.data))) continue;
      const box = el.getBoundingClientRect();
      if (box.width === 0 || box.height === 0) continue;
      const m = toDrawing.multiply(el.getScreenCTM());
      smallest = Math.min(smallest, parseFloat(getComputedStyle(el).fontSize) * Math.hypot(m.a, m.b));
    }
    return smallest;
  }

  // How wide a drawing must be shown for its smallest label to read at the
  // least size: the column's width when it fits there.
  function readableWidth(svg, layout) {
    const width = svg.viewBox.baseVal.width || svg.getBoundingClientRect().width;
    const label = smallestLabel(svg);
    if (!isFinite(label) || label <= 0) return Math.min(width, layout.column);
    if (Math.min(1, layout.column / width) * label >= layout.label) return Math.min(width, layout.column);
    return width * layout.label / label;
  }

  // A flowchart from left to right runs off a phone's column after a few
  // nodes; drawn from top to bottom it usually fits.
  const SIDEWAYS = /^(\s*(?:%%.*\n\s*)*(?:flowchart|graph)\s+)(LR|RL)\b/;

  async function draw(id, source, layout) {
    window.quilloResetRandom();
    await mermaid.parse(source);
    const drawn = await mermaid.render(id, source);
    const holder = document.createElement('div');
    holder.innerHTML = drawn.svg;
    document.body.appendChild(holder);
    const svg = holder.querySelector('svg');
    return {holder, svg, width: readableWidth(svg, layout)};
  }

  const results = document.getElementById('results');
  const layout = JSON.parse(document.getElementById('layout').textContent);
  const variables = JSON.parse(document.getElementById('theme').textContent);
  const themed = Object.keys(variables).length > 0;
  try {
    mermaid.initialize({
      startOnLoad: false,
      securityLevel: 'strict',
      deterministicIds: true,
      handDrawnSeed: 1,
      // What a diagram's own directives may not change: the library's own
      // list, plus what keeps the drawings plain SVG and the same each run.
      secure: ['secure', 'securityLevel', 'startOnLoad', 'maxTextSize', 'suppressErrorRendering',
        'maxEdges', 'htmlLabels', 'deterministicIds', 'deterministicIDSeed', 'handDrawnSeed'],
      htmlLabels: false,
      flowchart: {htmlLabels: false},
      class: {htmlLabels: false},
      state: {htmlLabels: false},
      // A Gantt chart takes the width of its container and draws its
      // labels at 10 and 11 px: a moderate width and 12 px labels keep it
      // readable on a phone with little scrolling.
      gantt: {useWidth: 640, fontSize: 12, sectionFontSize: 12},
      themeCSS: '.tick text { font-size: 12px; }',
      ...(themed ? {theme: 'base', themeVariables: variables} : {
        // The default theme writes white on its pale task bars and mind-map
        // branches, which few can read (3:1 and less): black reads on all.
        themeVariables: Object.assign({taskTextColor: '#000000'},
            Object.fromEntries([...Array(12).keys()].map((i) => ['cScaleLabel' + i, '#000000']))),
      }),
    });
    // The theme's colours (#theme) that the drawings turn to follow the page.
    const colours = themed ? {text: fullHex(variables.textColor), page: rgbOf(fullHex(variables.background)),
      chip: variables.edgeLabelBackground, chipText: textOn(variables.edgeLabelBackground)} : null;
    if (colours && !colours.page) colours.page = [255, 255, 255];
    // Edge-label chips keep their solid colour, even the text's own.
    if (colours) colours.chips = new Set();
    const maxTextSize = mermaid.mermaidAPI.getConfig().maxTextSize || 50000;
    const sources = JSON.parse(document.getElementById('sources').textContent);
    for (let i = 0; i < sources.length; i++) {
      const out = document.createElement('div');
      out.setAttribute('data-index', String(i));
      results.appendChild(out);
      try {
        // A longer source would be drawn as a box saying so, not refused.
        if (sources[i].length > maxTextSize) {
          throw new Error('Maximum text size in diagram exceeded (' + maxTextSize + ' characters)');
        }
        let best = await draw('diagram' + i, sources[i], layout);
        if (best.width > layout.column && SIDEWAYS.test(sources[i])) {
          const down = await draw('diagram' + i + 'down', sources[i].replace(SIDEWAYS, '$1TD'),
              layout);
          if (down.width < best.width) {
            best.holder.remove();
            best = down;
          } else {
            down.holder.remove();
          }
        }
        const svg = best.svg;
        const label = smallestLabel(svg);
        clean(svg, colours);
        out.appendChild(svg);
        best.holder.remove();
        if (isFinite(label)) out.setAttribute('data-smallest-label', String(Math.round(label * 1000) / 1000));
      } catch (e) {
        out.textContent = '';
        out.setAttribute('data-error', String((e && e.message) || e));
      }
    }
  } catch (e) {
    results.setAttribute('data-failed', String((e && e.message) || e));
  }
  // What the drawing library leaves behind when it fails.
  for (const n of [...document.body.children]) {
    if (n !== results && n.tagName !== 'SCRIPT') n.remove();
  }
  results.setAttribute('data-done', '');
})();
)js";
}

}  // namespace quillo::diagram
