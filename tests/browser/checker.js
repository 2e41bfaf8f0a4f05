// Runs inside the check page once every article frame has loaded. Each frame
// holds one converted article inside a page shaped like WeChat's reading view
// (white, 375 px wide). Findings go into the page as JSON, in a `pre` element
// at the end of the body, which the driver reads from Chromium's DOM dump.
(function () {
  'use strict';
  const kMinContrast = 4.5;
  const kMinLargeContrast = 3;

  function parseColor(text) {
    const m = /rgba?\(([^)]+)\)/.exec(text);
    if (!m) return null;
    const parts = m[1].split(/[\s,\/]+/).filter(Boolean).map(Number);
    return {r: parts[0], g: parts[1], b: parts[2], a: parts.length > 3 ? parts[3] : 1};
  }

  // Colour stops of the gradients in a background-image value.
  function gradientColors(image) {
    const out = [];
    const re = /rgba?\([^)]+\)/g;
    let m;
    while ((m = re.exec(image)) !== null) out.push(parseColor(m[0]));
    return out;
  }

  function over(top, bottom) {
    const a = top.a;
    return {
      r: top.r * a + bottom.r * (1 - a),
      g: top.g * a + bottom.g * (1 - a),
      b: top.b * a + bottom.b * (1 - a),
      a: 1,
    };
  }

  function luminance(c) {
    const ch = (v) => {
      v /= 255;
      return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * ch(c.r) + 0.7152 * ch(c.g) + 0.0722 * ch(c.b);
  }

  function contrast(a, b) {
    const la = luminance(a), lb = luminance(b);
    return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
  }

  // A gradient counts as a background behind the text only when it covers
  // the element; a thin decorative line (tech-modern's h2 underline) does not.
  function coversElement(style) {
    const size = style.backgroundSize.trim();
    return size === 'auto' || size === 'auto auto' || size === 'cover' || size === '100% 100%';
  }

  // Every background the text may sit on: the layers from the element up to
  // the first opaque one, composed over the white page. A gradient gives one
  // candidate per colour stop, so the worst stop decides.
  function backgroundsOf(win, el) {
    const layers = [];
    for (let n = el; n && n.nodeType === 1; n = n.parentElement) {
      const style = win.getComputedStyle(n);
      const stops = /gradient/.test(style.backgroundImage) && coversElement(style)
          ? gradientColors(style.backgroundImage) : [];
      const color = parseColor(style.backgroundColor);
      if (stops.length > 0 || (color && color.a > 0)) layers.push({stops, color});
      if (stops.length === 0 && color && color.a >= 1) break;
    }
    let candidates = [{r: 255, g: 255, b: 255, a: 1}];
    for (let i = layers.length - 1; i >= 0; --i) {
      const layer = layers[i];
      let next = candidates;
      if (layer.color && layer.color.a > 0) next = next.map((c) => over(layer.color, c));
      if (layer.stops.length > 0) {
        const withStops = [];
        for (const base of next) {
          for (const s of layer.stops) withStops.push(over(s, base));
        }
        next = withStops;
      }
      candidates = next;
    }
    return candidates;
  }

  function visible(win, el) {
    const style = win.getComputedStyle(el);
    if (style.visibility === 'hidden' || style.display === 'none') return false;
    for (let n = el; n && n.nodeType === 1; n = n.parentElement) {
      if (Number(win.getComputedStyle(n).opacity) === 0) return false;
    }
    const rect = el.getBoundingClientRect();
    return rect.width > 0 && rect.height > 0;
  }

  function describe(el) {
    let path = el.tagName.toLowerCase();
    if (el.parentElement) path = el.parentElement.tagName.toLowerCase() + ' > ' + path;
    return path;
  }

  function hex(c) {
    const h = (v) => Math.round(v).toString(16).padStart(2, '0');
    return '#' + h(c.r) + h(c.g) + h(c.b);
  }

  // The vertical middle of the first line of text inside `el`, or null.
  function firstLineMiddle(doc, el) {
    const walker = doc.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let t = walker.nextNode(); t; t = walker.nextNode()) {
      if (!/\S/.test(t.data)) continue;
      const range = doc.createRange();
      range.selectNodeContents(t);
      const rects = range.getClientRects();
      if (rects.length > 0) return (rects[0].top + rects[0].bottom) / 2;
    }
    return null;
  }

  // A list item is a flex row: a marker ("•" or "3.") and its content. The
  // content's first line must sit beside the marker, and a task item's
  // checkbox on the line of its text.
  function checkListItems(win, doc, article, problems) {
    for (const row of article.querySelectorAll('section')) {
      const marker = row.firstElementChild;
      const content = marker && marker.nextElementSibling;
      if (!content || win.getComputedStyle(row).display !== 'flex') continue;
      if (!/^(\u2022|\u2611|\u2610|\d+\.)$/.test(marker.textContent.trim())) continue;
      const markerMiddle = firstLineMiddle(doc, marker);
      const textMiddle = firstLineMiddle(doc, content);
      if (markerMiddle === null || textMiddle === null) continue;
      const label = '"' + content.textContent.trim().slice(0, 30) + '"';
      if (Math.abs(markerMiddle - textMiddle) > 8) {
        problems.push('list item text ' + Math.round(textMiddle - markerMiddle) +
                      'px off its marker: ' + label);
      }
      const box = content.querySelector('input[type=checkbox]');
      if (box && box === content.firstElementChild) {
        const r = box.getBoundingClientRect();
        if (Math.abs((r.top + r.bottom) / 2 - textMiddle) > 8) {
          problems.push('task checkbox not on the line of its text: ' + label);
        }
      }
    }
  }

  // A code line never wraps: the text of a `pre` stands on no more lines
  // than it has line breaks plus one.
  function checkCodeLines(doc, article, problems) {
    for (const pre of article.querySelectorAll('pre')) {
      const tops = new Set();
      const walker = doc.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
      for (let t = walker.nextNode(); t; t = walker.nextNode()) {
        if (!/\S/.test(t.data)) continue;
        const range = doc.createRange();
        range.selectNodeContents(t);
        for (const r of range.getClientRects()) tops.add(Math.round(r.top));
      }
      const lines = pre.querySelectorAll('br').length + 1;
      if (tops.size > lines) {
        problems.push('code lines wrap: ' + tops.size + ' lines for ' + lines + ' in "' +
                      pre.textContent.trim().slice(0, 30) + '"');
      }
    }
  }

  // Full-width closing punctuation belongs at the end of the line before;
  // a line that starts with it has a break (a space) in front of it.
  const kClosing = /[\uff0c\u3002\u3001\uff1b\uff1a\uff1f\uff01\uff09\u300b\u300d\u300f\u3011\u201d\u2019]/;
  function checkLineStarts(doc, article, problems) {
    const walker = doc.createTreeWalker(article, NodeFilter.SHOW_TEXT);
    let prevRect = null;
    for (let t = walker.nextNode(); t; t = walker.nextNode()) {
      if (t.parentElement.closest('pre, code')) {
        prevRect = null;
        continue;
      }
      for (let i = 0; i < t.data.length; ++i) {
        if (/\s/.test(t.data[i])) continue;
        const range = doc.createRange();
        range.setStart(t, i);
        range.setEnd(t, i + 1);
        const rect = range.getClientRects()[0];
        if (!rect) continue;
        // A picture (a formula) just before the mark starts the line instead.
        const picture = t.previousSibling && t.previousSibling.nodeType === 1 &&
            /^(svg|img)$/i.test(t.previousSibling.tagName) &&
            t.data.slice(0, i).trim() === '' ? t.previousSibling.getBoundingClientRect() : null;
        if (picture && picture.bottom > rect.top && picture.top < rect.bottom) prevRect = picture;
        if (kClosing.test(t.data[i]) && prevRect && rect.top > prevRect.bottom - 2) {
          problems.push('a line starts with "' + t.data[i] + '": "' +
                        t.data.slice(Math.max(0, i - 10), i + 10).trim() + '"');
        }
        prevRect = rect;
      }
    }
  }

  // Headings stand above the body text in size: the size most paragraphs
  // have (a quote's or a note's smaller text is not the body).
  function checkHeadings(win, article, problems) {
    const counts = new Map();
    for (const p of article.querySelectorAll('p')) {
      const size = parseFloat(win.getComputedStyle(p).fontSize);
      counts.set(size, (counts.get(size) || 0) + 1);
    }
    let body = parseFloat(win.getComputedStyle(article).fontSize), most = 0;
    for (const [size, n] of counts) {
      if (n > most) {
        most = n;
        body = size;
      }
    }
    for (const h of article.querySelectorAll('h1, h2, h3, h4, h5, h6')) {
      const size = parseFloat(win.getComputedStyle(h).fontSize);
      if (!(size > body)) {
        problems.push(h.tagName.toLowerCase() + ' of ' + size + 'px is not larger than body ' +
                      'text of ' + body + 'px: "' + h.textContent.trim().slice(0, 30) + '"');
      }
    }
  }

  // WeChat's dark mode as a reader gets it: the page turns dark and each
  // element takes the colours its dark-mode attributes name.
  const kDarkPage = '#191919';
  function applyDarkMode(doc) {
    doc.documentElement.style.background = kDarkPage;
    doc.body.style.background = kDarkPage;
    for (const el of doc.querySelectorAll('[data-darkmode-color], [data-darkmode-bgcolor]')) {
      const color = el.getAttribute('data-darkmode-color');
      const bg = el.getAttribute('data-darkmode-bgcolor');
      if (color) el.style.setProperty('color', color, 'important');
      if (bg) el.style.setProperty('background-color', bg, 'important');
    }
  }

  function elementColor(win, el, property) {
    const c = parseColor(win.getComputedStyle(el)[property]);
    return c && c.a > 0 ? c : null;
  }

  // The colour under a point of a drawing: the filled shapes of the same SVG
  // there, see-through ones (fill-opacity) laid over what is below them,
  // down to the first opaque one or to whatever the SVG itself stands on.
  function colourUnder(win, doc, svg, el, x, y) {
    const layers = [];
    let ground = null;
    for (const below of doc.elementsFromPoint(x, y)) {
      if (below === el || el.contains(below)) continue;
      if (!svg.contains(below) || below === svg) break;
      if (below.closest('text')) continue;
      const fill = elementColor(win, below, 'fill');
      if (!fill) continue;
      const style = win.getComputedStyle(below);
      const alpha = fill.a * parseFloat(style.fillOpacity) * parseFloat(style.opacity);
      if (alpha >= 1) {
        ground = [fill];
        break;
      }
      if (alpha > 0) layers.push(Object.assign({}, fill, {a: alpha}));
    }
    let colours = ground || backgroundsOf(win, svg);
    for (let i = layers.length - 1; i >= 0; --i) colours = colours.map((c) => over(layers[i], c));
    return colours;
  }

  // Formulas and diagrams: shown at a size, drawn in a colour that stands out
  // from what is under it (a formula's glyphs against the page, a diagram's
  // labels against their box or the page), and nothing left of the markup
  // the WeChat editor drops.
  function checkDrawings(win, doc, article, problems) {
    for (const svg of article.querySelectorAll('svg')) {
      if (svg.parentElement.closest('svg')) continue;
      const rect = svg.getBoundingClientRect();
      if (rect.width < 4 || rect.height < 4) {
        problems.push('drawing not shown: ' + Math.round(rect.width) + 'x' +
                      Math.round(rect.height) + 'px');
        continue;
      }
      for (const banned of ['style', 'defs', 'use', 'foreignObject', '[id]', '[class]',
                            '[marker-end]', '[clip-path]']) {
        if (svg.querySelector(banned)) problems.push('drawing holds ' + banned);
      }
      // A label's colour is that of the element holding its characters (a
      // tspan may paint them differently from its text element).
      const labels = Array.from(svg.querySelectorAll('text, tspan')).filter((el) =>
          Array.from(el.childNodes).some((c) => c.nodeType === 3 && /\S/.test(c.data)));
      const marks = labels.length > 0 ? labels : Array.from(svg.querySelectorAll('path'));
      let worst = Infinity, worstText = '';
      for (const mark of marks.slice(0, 60)) {
        // Only what is in view can be looked under: a drawing low in a long
        // article, or scrolled aside in its card, is brought into view.
        let r = mark.getBoundingClientRect();
        if (r.top < 0 || r.bottom > win.innerHeight || r.left < 0 || r.right > win.innerWidth) {
          mark.scrollIntoView({block: 'center', inline: 'center'});
          r = mark.getBoundingClientRect();
        }
        if (r.width === 0 || r.height === 0) continue;
        const fg = elementColor(win, mark, 'fill') || elementColor(win, mark, 'stroke');
        if (!fg) continue;
        const x = Math.min(Math.max(r.left + r.width / 2, 0), win.innerWidth - 1);
        const y = r.top + r.height / 2;
        for (const bg of colourUnder(win, doc, svg, mark, x, y)) {
          const ratio = contrast(over(fg, bg), bg);
          if (ratio < worst) {
            worst = ratio;
            worstText = hex(fg) + ' on ' + hex(bg) + ' "' + (mark.textContent || 'glyph').trim().slice(0, 20) + '"';
          }
        }
      }
      if (worst < kMinContrast) {
        problems.push('drawing contrast ' + worst.toFixed(2) + ':1 for ' + worstText);
      }
      checkLabelSizes(win, labels, problems);
    }
  }

  // A label is read at its font size times the scale it is shown at, after
  // the column has shrunk its drawing.
  const kMinLabel = 12;
  function checkLabelSizes(win, labels, problems) {
    let smallest = Infinity, smallestText = '';
    for (const el of labels) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      const m = el.getScreenCTM();
      const size = parseFloat(win.getComputedStyle(el).fontSize) * Math.hypot(m.a, m.b);
      if (size < smallest) {
        smallest = size;
        smallestText = el.textContent.trim().slice(0, 20);
      }
    }
    if (smallest < kMinLabel - 0.05) {
      problems.push('diagram label shown at ' + smallest.toFixed(1) + 'px, under ' + kMinLabel +
                    'px: "' + smallestText + '"');
    }
  }

  // Text at least 24px, or 18.66px in bold, is large: WCAG asks 3:1 of it.
  function minContrastFor(style) {
    const size = parseFloat(style.fontSize);
    const bold = Number(style.fontWeight) >= 700;
    return size >= 24 || (bold && size >= 18.66) ? kMinLargeContrast : kMinContrast;
  }

  // Every run of visible text in its colour against each background it may
  // stand on.
  function checkTextContrast(win, doc, article, problems) {
    const walker = doc.createTreeWalker(article, NodeFilter.SHOW_TEXT);
    const seen = new Set();
    for (let t = walker.nextNode(); t; t = walker.nextNode()) {
      if (!/\S/.test(t.data)) continue;
      const el = t.parentElement;
      // A drawing's labels are painted in their fill; checkDrawings reads them.
      if (el && el.closest('svg')) continue;
      if (!el || seen.has(el) || !visible(win, el)) continue;
      seen.add(el);
      const style = win.getComputedStyle(el);
      const fg = parseColor(style.color);
      let worst = Infinity, worstBg = null;
      for (const bg of backgroundsOf(win, el)) {
        const ratio = contrast(over(fg, bg), bg);
        if (ratio < worst) {
          worst = ratio;
          worstBg = bg;
        }
      }
      if (worst < minContrastFor(style)) {
        problems.push('contrast ' + worst.toFixed(2) + ':1 for ' + hex(fg) + ' on ' +
                      hex(worstBg) + ' at ' + describe(el) + ': "' +
                      t.data.trim().slice(0, 40) + '"');
      }
    }
  }

  // The column justifies, which spreads the characters of any short or
  // broken line apart. Only body paragraphs (of the page, a block quote or
  // the author's own HTML) may take it; headings, list items, table cells
  // and the boxes the stages draw bring their own alignment.
  function checkAlignment(win, doc, article, problems) {
    const page = article.firstElementChild;
    const walker = doc.createTreeWalker(article, NodeFilter.SHOW_TEXT);
    const seen = new Set();
    for (let t = walker.nextNode(); t; t = walker.nextNode()) {
      if (!/\S/.test(t.data) || !t.parentElement || t.parentElement.closest('svg, pre')) continue;
      let block = t.parentElement;
      while (block !== article && /^inline/.test(win.getComputedStyle(block).display)) {
        block = block.parentElement;
      }
      if (block === article || seen.has(block)) continue;
      seen.add(block);
      if (win.getComputedStyle(block).textAlign !== 'justify') continue;
      const box = block.parentElement.closest('section, td, th, li');
      const bodyParagraph = /^(P|SUMMARY)$/.test(block.tagName) && (!box || box === page);
      if (!bodyParagraph) {
        problems.push('justified: ' + describe(block) + ': "' +
                      block.textContent.trim().slice(0, 30) + '"');
      }
    }
  }

  function checkFrame(frame) {
    const win = frame.contentWindow;
    const doc = frame.contentDocument;
    const problems = [];
    const article = doc.getElementById('article');
    // A dark frame is read as WeChat's dark mode shows it: every colour that
    // has dark-mode attributes takes them, the rest keeps its light colour.
    if (frame.dataset.dark === '1') {
      applyDarkMode(doc);
      checkTextContrast(win, doc, article, problems);
      checkDrawings(win, doc, article, problems);
      return problems;
    }
    checkTextContrast(win, doc, article, problems);
    checkAlignment(win, doc, article, problems);
    checkListItems(win, doc, article, problems);
    checkCodeLines(doc, article, problems);
    checkLineStarts(doc, article, problems);
    checkHeadings(win, article, problems);
    checkDrawings(win, doc, article, problems);
    const root = doc.scrollingElement;
    if (root.scrollWidth > root.clientWidth) {
      problems.push('page scrolls sideways: ' + root.scrollWidth + 'px wide in ' +
                    root.clientWidth + 'px');
    }
    const expected = JSON.parse(frame.dataset.images);
    const present = Array.from(article.querySelectorAll('img'));
    for (const src of expected) {
      const img = present.find((i) => i.getAttribute('src') === src);
      if (!img) {
        problems.push('image missing: ' + src);
      } else if (!visible(win, img)) {
        problems.push('image not shown: ' + src);
      } else if (!/^[a-z]+:/i.test(src) && img.naturalWidth === 0) {
        problems.push('local image did not load: ' + src);
      }
    }
    return problems;
  }

  window.addEventListener('load', () => {
    const findings = {};
    for (const frame of document.querySelectorAll('iframe')) {
      findings[frame.dataset.name] = checkFrame(frame);
    }
    const out = document.createElement('pre');
    out.id = 'findings';
    out.textContent = JSON.stringify(findings);
    document.body.appendChild(out);
  });
})();
