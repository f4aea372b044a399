// Redraws the report's charts for the camera and date range chosen. Every
// chart's bins were computed by tessark; each file's bin in each chart is in
// the columns of #tsk-data, so filtering only counts.
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('tsk-data').textContent);
  var digits = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_';
  var value = {};
  for (var i = 0; i < digits.length; i++) value[digits.charCodeAt(i)] = i;

  // A column: one integer per file, -1 for none.
  function decode(column) {
    var out = new Int32Array(data.rows), w = column.w, s = column.v;
    for (var r = 0, at = 0; r < data.rows; r++) {
      var v = 0;
      for (var k = 0; k < w; k++) v = v * 64 + value[s.charCodeAt(at++)];
      out[r] = v - 1;
    }
    return out;
  }
  var cols = {};
  Object.keys(data.cols).forEach(function (name) { cols[name] = decode(data.cols[name]); });

  var camera = document.getElementById('f-camera');
  var from = document.getElementById('f-from');
  var to = document.getElementById('f-to');
  var status = document.getElementById('f-status');

  function dayOf(input) {
    if (!input.value) return null;
    var p = input.value.split('-');
    return Date.UTC(+p[0], +p[1] - 1, +p[2]) / 864e5;
  }

  function count(column, n, mask) {
    var counts = new Array(n).fill(0);
    for (var r = 0; r < data.rows; r++) if (mask[r] && column[r] >= 0) counts[column[r]]++;
    return counts;
  }

  function maxOf(counts) {
    var max = 1;
    for (var i = 0; i < counts.length; i++) if (counts[i] > max) max = counts[i];
    return max;
  }

  function setFiles(figure, counts) {
    var files = figure.querySelector('.files');
    if (files) files.textContent = counts.reduce(function (a, b) { return a + b; }, 0);
  }

  function drawChart(figure, mask) {
    var n = +figure.dataset.bins;
    var counts = count(cols[figure.dataset.chart], n, mask);
    setFiles(figure, counts);
    var svg = figure.querySelector('svg');
    if (!svg) return;
    var max = maxOf(counts);
    var span = +svg.dataset.span, rows = figure.dataset.kind === 'rows';
    svg.querySelectorAll('rect.bin').forEach(function (rect) {
      var i = +rect.dataset.i, size = span * counts[i] / max;
      if (rows) {
        rect.setAttribute('width', size.toFixed(1));
        var label = svg.querySelector('text.count[data-i="' + i + '"]');
        label.textContent = counts[i];
        label.setAttribute('x', (+rect.getAttribute('x') + size + 4).toFixed(1));
      } else {
        rect.setAttribute('height', size.toFixed(1));
        rect.setAttribute('y', (+svg.dataset.base - size).toFixed(1));
      }
      var title = rect.querySelector('title');
      title.textContent = title.textContent.replace(/: \d+$/, ': ' + counts[i]);
    });
    var top = svg.querySelector('text.ymax');
    if (top) top.textContent = max;
  }

  function drawPoints(figure, mask) {
    var n = +figure.dataset.count;
    var counts = count(cols[figure.dataset.points], n, mask);
    setFiles(figure, counts);
    var max = maxOf(counts);
    figure.querySelectorAll('circle.pt').forEach(function (c) {
      var k = counts[+c.dataset.i];
      c.style.display = k ? '' : 'none';
      c.setAttribute('r', (2 + 8 * Math.sqrt(k / max)).toFixed(1));
      var title = c.querySelector('title');
      title.textContent = title.textContent.replace(/: \d+$/, ': ' + k);
    });
  }

  function update() {
    var cam = camera.value === '' ? -1 : +camera.value;
    var lo = dayOf(from), hi = dayOf(to), dated = lo !== null || hi !== null;
    var mask = new Uint8Array(data.rows), shown = 0;
    for (var r = 0; r < data.rows; r++) {
      if (cam >= 0 && cols.camera[r] !== cam) continue;
      if (dated) {
        if (cols.day[r] < 0) continue;
        var day = cols.day[r] + data.dayBase;
        if ((lo !== null && day < lo) || (hi !== null && day > hi)) continue;
      }
      mask[r] = 1;
      shown++;
    }
    document.querySelectorAll('figure.chart').forEach(function (f) { drawChart(f, mask); });
    document.querySelectorAll('figure.points').forEach(function (f) { drawPoints(f, mask); });
    document.querySelectorAll('.tile').forEach(function (t) { t.hidden = !mask[+t.dataset.row]; });
    status.textContent = shown + ' of ' + data.rows + ' photos';
  }

  camera.addEventListener('change', update);
  from.addEventListener('change', update);
  to.addEventListener('change', update);
  document.getElementById('f-reset').addEventListener('click', function () {
    camera.value = '';
    from.value = '';
    to.value = '';
    update();
  });
})();
