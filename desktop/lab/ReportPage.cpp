/*
 * Wraps the figures of a lab run, given as JSON, in a single HTML page that draws itself in the
 * browser. The page is three pieces in a fixed order: a head that ends inside an open script
 * element, the JSON text, and a tail that closes that element and runs the drawing script. The C++
 * code only serialises and escapes, while tables, chart, sorting and rounding are done by the
 * script. The keys the script reads are therefore an agreement with the code that builds the
 * report, and the compiler can't check it: a renamed key shows up only when the page is opened.
 */
#include "desktop/lab/ReportPage.hpp"

namespace {

// The last line has to stay the open script element, because whatever follows it is read as JSON;
// its type keeps the browser from running the data. The script in kTail finds its places by the
// ids used here, so an id has to change in both. The chart's size is shared as well: drawChart()
// assumes a width of 1100 and puts the bottom of the second panel at 16 + 220 + 56 + 220 = 512,
// with stage numbers at 526, and the height of 560 must hold that.
constexpr const char* kHead = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>tellumbo level lab</title>
<style>
body { font: 14px/1.4 system-ui, sans-serif; margin: 24px; color: #222; background: #fff; }
h1 { font-size: 20px; margin: 0 0 4px; }
h2 { font-size: 16px; margin: 24px 0 8px; }
p.run { margin: 0 0 12px; color: #555; }
#errors { background: #fee; color: #900; padding: 8px; white-space: pre-wrap; }
table { border-collapse: collapse; }
th, td { border: 1px solid #ddd; padding: 2px 6px; text-align: right; white-space: nowrap; }
th { background: #f4f4f4; cursor: pointer; user-select: none; white-space: nowrap; }
th.sorted-up::after { content: " \25B2"; }
th.sorted-down::after { content: " \25BC"; }
td.layout { padding: 2px; }
td.stage { font-weight: bold; }
td small { color: #666; }
#chart text { font-size: 11px; fill: #333; }
#chart .grid { stroke: #e6e6e6; }
#chart .axis { stroke: #999; }
#chart .threshold { stroke: #b8860b; stroke-dasharray: 5 4; }
.legend span { display: inline-block; margin-right: 16px; }
.legend i { display: inline-block; width: 14px; height: 10px; margin-right: 4px; vertical-align: middle; }
#tile-legend span { margin-right: 10px; }
.note { color: #555; max-width: 1100px; }
</style>
</head>
<body data-status="loading">
<h1>tellumbo level lab</h1>
<p class="run" id="run"></p>
<pre id="errors" hidden></pre>
<h2>Bots</h2>
<table id="totals"><thead><tr><th>bot</th><th>attempts</th><th>cleared</th><th>clear rate</th>
<th>stages below 50 %</th><th>weakest stage</th></tr></thead><tbody></tbody></table>
<h2>Clear rate and time left per stage</h2>
<div class="legend" id="legend"></div>
<svg id="chart" xmlns="http://www.w3.org/2000/svg" width="1100" height="560" role="img"
 aria-label="clear rate and time left per stage"></svg>
<p class="note">Top: the share of attempts cleared; the whiskers are the 95 % interval of the
clear rate (Wilson score interval). Bottom: the median time left on clears, with the time left
that earns two and three stars marked. A stage without a clear has no point below.</p>
<h2>Stages</h2>
<p class="note">Click a heading to sort by it (again to reverse).</p>
<p class="legend note" id="tile-legend">Layouts: </p>
<table id="stages"><thead><tr id="stage-head"></tr></thead><tbody id="stage-rows"></tbody></table>
<p id="status" class="note"></p>
<script id="lab-data" type="application/json">)html";

// The closing tag must come first, because it ends the JSON element. window.onerror is set before
// the main function, so a failed JSON.parse shows in the error box and turns data-status to error;
// ok is set at the end, and only if the status is still loading. buildTable() has to run before
// applyFragment(), since sortBy() looks keys up in columns and reorders rows, and buildTable()
// fills both. A stage without timeLeft closes the current segment, so the line of medians breaks
// there. The raw string ends at a parenthesis followed by html and a quote, so the script must not
// contain that sequence.
constexpr const char* kTail = R"html(</script>
<script>
"use strict";
window.onerror = function (message, source, line) {
  var box = document.getElementById("errors");
  box.hidden = false;
  box.textContent += "script error: " + message + " (line " + line + ")\n";
  document.body.setAttribute("data-status", "error");
};
(function () {
  var data = JSON.parse(document.getElementById("lab-data").textContent);
  var bots = data.run.bots;
  var stages = data.stages;
  var palette = { classic: "#1f77b4", novice: "#d62728", greedy: "#ff7f0e", planner: "#2ca02c" };
  var tileColours = ["#f3f3f7", "#d8b98a", "#8a5a2b", "#555555", "#2f7d45", "#9bd3a8"];
  var tileNames = ["clean", "half-dirty", "dirty", "rock", "moai", "pre-moai"];
  var svgNs = "http://www.w3.org/2000/svg";

  function colourOf(bot) { return palette[bot] || "#777"; }
  function percent(x) { return (100 * x).toFixed(0) + " %"; }
  function el(name, attrs, text) {
    var node = document.createElementNS(svgNs, name);
    for (var key in attrs) node.setAttribute(key, attrs[key]);
    if (text !== undefined) node.textContent = text;
    return node;
  }
  function html(name, text, cls) {
    var node = document.createElement(name);
    if (text !== undefined) node.textContent = text;
    if (cls) node.className = cls;
    return node;
  }
  function dirtyCells(layout) {
    var n = 0;
    layout.forEach(function (row) {
      for (var i = 0; i < row.length; ++i) if ("1245".indexOf(row[i]) >= 0) ++n;
    });
    return n;
  }

  function describeRun() {
    var r = data.run;
    var last = r.seed + r.runs - 1;
    var text = stages.length + " stages \u00d7 " + r.runs + " runs (seeds " + r.seed +
      (r.runs > 1 ? "\u2026" + last : "") + ") \u00d7 " + bots.length + " bots (" +
      bots.join(", ") + ")";
    if (r.layouts) text += "; layouts replaced from " + r.layouts + " (marked *)";
    document.getElementById("run").textContent = text;
  }

  function drawTotals() {
    var body = document.querySelector("#totals tbody");
    data.bots.forEach(function (t) {
      var tr = document.createElement("tr");
      var name = html("td", t.bot);
      name.style.color = colourOf(t.bot);
      tr.appendChild(name);
      tr.appendChild(html("td", String(t.attempts)));
      tr.appendChild(html("td", String(t.clears)));
      tr.appendChild(html("td", percent(t.clearRate)));
      tr.appendChild(html("td", String(t.stagesBelowHalf)));
      tr.appendChild(html("td", t.weakestStage + " (" + percent(t.weakestRate) + ")"));
      body.appendChild(tr);
    });
  }

  function drawLegend() {
    var legend = document.getElementById("legend");
    bots.forEach(function (bot) {
      var span = html("span");
      var swatch = html("i");
      swatch.style.background = colourOf(bot);
      span.appendChild(swatch);
      span.appendChild(document.createTextNode(bot));
      legend.appendChild(span);
    });
    var tiles = document.getElementById("tile-legend");
    tileNames.forEach(function (name, t) {
      var span = html("span");
      var swatch = html("i");
      swatch.style.background = tileColours[t];
      swatch.style.border = "1px solid #bbb";
      span.appendChild(swatch);
      span.appendChild(document.createTextNode(name + " "));
      tiles.appendChild(span);
    });
  }

  function drawChart() {
    var svg = document.getElementById("chart");
    var width = 1100, left = 56, right = 16, top = 16, panel = 220, gap = 56;
    var plotWidth = width - left - right;
    var step = plotWidth / Math.max(1, stages.length);
    function x(k) { return left + (k + 0.5) * step; }
    function panelTop(p) { return top + p * (panel + gap); }
    function yRate(rate) { return panelTop(0) + panel * (1 - rate); }
    function yTime(seconds) {
      var s = Math.max(0, Math.min(data.stageSeconds, seconds));
      return panelTop(1) + panel * (1 - s / data.stageSeconds);
    }
    [0, 0.25, 0.5, 0.75, 1].forEach(function (r) {
      svg.appendChild(el("line", { x1: left, x2: width - right, y1: yRate(r), y2: yRate(r), "class": "grid" }));
      svg.appendChild(el("text", { x: left - 6, y: yRate(r) + 4, "text-anchor": "end" }, percent(r)));
    });
    for (var s = 0; s <= data.stageSeconds; s += 60) {
      svg.appendChild(el("line", { x1: left, x2: width - right, y1: yTime(s), y2: yTime(s), "class": "grid" }));
      svg.appendChild(el("text", { x: left - 6, y: yTime(s) + 4, "text-anchor": "end" }, s + " s"));
    }
    svg.appendChild(el("text", { x: left, y: panelTop(0) - 4 }, "clear rate"));
    svg.appendChild(el("text", { x: left, y: panelTop(1) - 4 }, "time left on clears (median)"));
    [["twoStars", "\u2605\u2605"], ["threeStars", "\u2605\u2605\u2605"]].forEach(function (t) {
      var seconds = data.starThresholds[t[0]];
      var y = yTime(seconds);
      svg.appendChild(el("line", { x1: left, x2: width - right, y1: y, y2: y, "class": "threshold", "data-threshold": t[0] }));
      svg.appendChild(el("text", { x: left + 4, y: y - 4 }, t[1] + " from " + seconds + " s left"));
    });
    stages.forEach(function (s, k) {
      if (stages.length <= 20 || s.stage % 5 === 0 || k === 0) {
        [panelTop(0) + panel, panelTop(1) + panel].forEach(function (y) {
          svg.appendChild(el("text", { x: x(k), y: y + 14, "text-anchor": "middle" }, String(s.stage)));
        });
      }
    });
    [0, 1].forEach(function (p) {
      svg.appendChild(el("line", { x1: left, x2: left, y1: panelTop(p), y2: panelTop(p) + panel, "class": "axis" }));
      svg.appendChild(el("line", { x1: left, x2: width - right, y1: panelTop(p) + panel, y2: panelTop(p) + panel, "class": "axis" }));
    });
    bots.forEach(function (bot, b) {
      var colour = colourOf(bot);
      var group = el("g", { "class": "series", "data-bot": bot, fill: colour, stroke: colour });
      var offset = (b - (bots.length - 1) / 2) * Math.min(2, step / (2 * bots.length));
      var rates = [], times = [], segment = [];
      stages.forEach(function (s, k) {
        var c = s.bots[bot];
        var cx = x(k) + offset;
        rates.push(cx + "," + yRate(c.clearRate));
        group.appendChild(el("line", { x1: cx, x2: cx, y1: yRate(c.clearRateLow), y2: yRate(c.clearRateHigh), "stroke-opacity": 0.35 }));
        var dot = el("circle", { cx: cx, cy: yRate(c.clearRate), r: 2.5 });
        dot.appendChild(el("title", {}, "stage " + s.stage + ", " + bot + ": " + c.clears + " of " +
          c.attempts + " cleared (" + percent(c.clearRate) + "; 95 %: " + percent(c.clearRateLow) +
          " \u2013 " + percent(c.clearRateHigh) + ")"));
        group.appendChild(dot);
        if (c.timeLeft) {
          segment.push(cx + "," + yTime(c.timeLeft.median));
          var mark = el("circle", { cx: cx, cy: yTime(c.timeLeft.median), r: 2.5 });
          mark.appendChild(el("title", {}, "stage " + s.stage + ", " + bot + ": median " +
            c.timeLeft.median + " s left (quartiles " + c.timeLeft.q1 + " \u2013 " + c.timeLeft.q3 + " s)"));
          group.appendChild(mark);
        } else if (segment.length) {
          times.push(segment);
          segment = [];
        }
      });
      if (segment.length) times.push(segment);
      group.appendChild(el("polyline", { points: rates.join(" "), fill: "none", "stroke-width": 1.5 }));
      times.forEach(function (points) {
        group.appendChild(el("polyline", { points: points.join(" "), fill: "none", "stroke-width": 1.5 }));
      });
      svg.appendChild(group);
    });
  }

  function layoutPicture(layout) {
    var size = 7;
    var picture = el("svg", { width: 8 * size, height: 8 * size, viewBox: "0 0 " + 8 * size + " " + 8 * size });
    layout.forEach(function (row, r) {
      for (var i = 0; i < row.length; ++i) {
        picture.appendChild(el("rect", { x: i * size, y: r * size, width: size - 0.5, height: size - 0.5,
          fill: tileColours[Number(row[i])] || "#f0f" }));
      }
    });
    picture.appendChild(el("title", {}, layout.join("\n")));
    return picture;
  }

  var columns = [];
  var rows = [];

  function buildTable() {
    columns.push({ key: "stage", label: "stage" });
    columns.push({ key: "layout", label: "layout", unsortable: true });
    columns.push({ key: "dirty", label: "dirty" });
    bots.forEach(function (bot) {
      columns.push({ key: "clear:" + bot, label: bot + " clear", bot: bot });
      columns.push({ key: "time:" + bot, label: bot + " time left", bot: bot });
      columns.push({ key: "reshuffles:" + bot, label: bot + " reshuffles", bot: bot });
      columns.push({ key: "left:" + bot, label: bot + " panels left", bot: bot });
    });
    var head = document.getElementById("stage-head");
    columns.forEach(function (c) {
      var th = html("th", c.label);
      th.setAttribute("data-key", c.key);
      if (c.bot) th.style.color = colourOf(c.bot);
      if (!c.unsortable) th.addEventListener("click", function () { clickSort(c.key); });
      if (c.key.indexOf("time:") === 0) th.title = "median time left on clears (quartiles)";
      if (c.key.indexOf("reshuffles:") === 0) th.title = "reshuffles per attempt";
      if (c.key.indexOf("left:") === 0) th.title = "panels left to clean on time-ups, mean";
      if (c.key.indexOf("clear:") === 0) th.title = "clear rate (95 % Wilson score interval)";
      head.appendChild(th);
    });
    var body = document.getElementById("stage-rows");
    stages.forEach(function (s) {
      var tr = document.createElement("tr");
      var values = { stage: s.stage, dirty: dirtyCells(s.layout) };
      tr.appendChild(html("td", s.stage + (s.replaced ? "*" : ""), "stage"));
      var picture = html("td", undefined, "layout");
      picture.appendChild(layoutPicture(s.layout));
      tr.appendChild(picture);
      tr.appendChild(html("td", String(values.dirty)));
      bots.forEach(function (bot) {
        var c = s.bots[bot];
        values["clear:" + bot] = c.clearRate;
        values["time:" + bot] = c.timeLeft ? c.timeLeft.median : null;
        values["reshuffles:" + bot] = c.reshufflesPerAttempt;
        values["left:" + bot] = c.panelsLeftOnTimeUps;
        var rate = html("td", percent(c.clearRate) + " ");
        rate.appendChild(html("small", percent(c.clearRateLow) + "\u2013" + percent(c.clearRateHigh)));
        rate.style.background = "hsl(" + Math.round(120 * c.clearRate) + ", 65%, 88%)";
        rate.title = c.clears + " of " + c.attempts;
        tr.appendChild(rate);
        var time = html("td", c.timeLeft ? c.timeLeft.median + " s" : "\u2013");
        if (c.timeLeft) time.title = "mean " + c.timeLeft.mean + " s, quartiles " + c.timeLeft.q1 + " \u2013 " + c.timeLeft.q3 + " s";
        tr.appendChild(time);
        tr.appendChild(html("td", c.reshufflesPerAttempt.toFixed(2)));
        tr.appendChild(html("td", c.panelsLeftOnTimeUps === null ? "\u2013" : c.panelsLeftOnTimeUps.toFixed(1)));
      });
      rows.push({ node: tr, values: values });
      body.appendChild(tr);
    });
  }

  var sorted = { key: "stage", descending: false };

  function sortBy(key, descending) {
    if (!columns.some(function (c) { return c.key === key && !c.unsortable; })) return false;
    sorted = { key: key, descending: descending };
    var order = rows.slice().sort(function (a, b) {
      var va = a.values[key], vb = b.values[key];
      // Blanks last either way; equal values keep stage order.
      if (va === null && vb === null) return a.values.stage - b.values.stage;
      if (va === null) return 1;
      if (vb === null) return -1;
      if (va !== vb) return descending ? vb - va : va - vb;
      return a.values.stage - b.values.stage;
    });
    var body = document.getElementById("stage-rows");
    order.forEach(function (row) { body.appendChild(row.node); });
    document.querySelectorAll("#stage-head th").forEach(function (th) {
      th.classList.remove("sorted-up", "sorted-down");
      if (th.getAttribute("data-key") === key) th.classList.add(descending ? "sorted-down" : "sorted-up");
    });
    return true;
  }

  function clickSort(key) {
    sortBy(key, sorted.key === key ? !sorted.descending : false);
  }

  function applyFragment() {
    var match = /^#sort=(-?)(.+)$/.exec(decodeURIComponent(window.location.hash));
    if (match) sortBy(match[2], match[1] === "-");
  }

  describeRun();
  drawTotals();
  drawLegend();
  drawChart();
  buildTable();
  applyFragment();
  window.addEventListener("hashchange", applyFragment);
  window.labReport = { sortBy: sortBy };
  document.getElementById("status").textContent = "Drawn from " + stages.length + " stages.";
  if (document.body.getAttribute("data-status") === "loading") document.body.setAttribute("data-status", "ok");
})();
</script>
</body>
</html>
)html";

// JSON inside a script element must not close it: every '<' (only ever in a
// text) is written as an escape.
std::string scriptSafe(const std::string& json) {
    std::string out;
    // Exactly enough when the text has no '<'. Each one adds five more characters, and the string
    // then grows by itself, so the size here affects only speed.
    out.reserve(json.size());
    // Going byte by byte is fine for UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above, so none of them can be mistaken for '<', which is 0x3C.
    for (const char c : json) {
        if (c == '<')
            out += "\\u003c";
        else
            out += c;
    }
    return out;
}

} // namespace

std::string ReportPage::html(const nlohmann::ordered_json& report) {
    // A path from the command line may not be UTF-8; its bad bytes are replaced
    // rather than refused.
    return std::string(kHead) +
           scriptSafe(
               report.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) +
           kTail;
}
