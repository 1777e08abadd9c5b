/*
 * Builds the lab report as one HTML string that carries its own style, data and scripts, so the
 * page needs no other file. The C++ side only joins fixed texts and escapes the JSON; the tables
 * and charts are made in the browser by the script, from that JSON. The texts are fragments rather
 * than whole elements: several open an element or a function that the next one closes, so their
 * order in html is part of their meaning. The body's data-status attribute follows the page from
 * "loading" to "ok" or "error".
 */
#include "desktop/lab/ReportPage.hpp"

namespace {

// Shared by the report and the comparison page.
constexpr const char* kStyle = R"css(
* { box-sizing: border-box; }
body { font: 14px/1.4 system-ui, sans-serif; margin: 16px; color: #222; background: #fff; }
h1 { font-size: 20px; margin: 0 0 4px; }
h2 { font-size: 16px; margin: 24px 0 8px; }
h3 { font-size: 15px; margin: 16px 0 4px; }
p.run { margin: 0 0 12px; color: #555; overflow-wrap: anywhere; }
#errors { background: #fee; color: #900; padding: 8px; white-space: pre-wrap; }
.scroll { overflow-x: auto; max-width: 100%; }
table { border-collapse: separate; border-spacing: 0; }
th, td { border: 1px solid #ddd; border-width: 0 1px 1px 0; padding: 2px 6px; text-align: right;
  white-space: nowrap; background: #fff; }
tr > :first-child { border-left-width: 1px; }
thead tr:first-child > * { border-top-width: 1px; }
th { background: #f4f4f4; user-select: none; }
th.sortable { cursor: pointer; }
th.sorted-up::after { content: " \25B2"; }
th.sorted-down::after { content: " \25BC"; }
td.layout { padding: 2px; text-align: center; }
td.stage { font-weight: bold; }
td small, .dim { color: #666; }
svg.chart { display: block; width: 100%; height: auto; }
svg text { font-size: 11px; fill: #333; }
svg .grid { stroke: #e6e6e6; }
svg .axis { stroke: #999; }
svg .threshold { stroke: #b8860b; stroke-dasharray: 5 4; }
.legend span { display: inline-block; margin-right: 14px; }
.legend i { display: inline-block; width: 14px; height: 10px; margin-right: 4px; vertical-align: middle;
  border: 1px solid #bbb; }
.note { color: #555; max-width: 70em; }
.harder { color: #b00020; font-weight: bold; }
.easier { color: #1b7a2e; font-weight: bold; }
.unfinished { color: #8a4b00; font-weight: bold; }
.significant { font-weight: bold; }
code.cmd { display: block; white-space: normal; min-width: 18em; max-width: 30em; text-align: left;
  font-size: 12px; user-select: all; background: #f6f6f6; padding: 2px 4px; }
button { font: inherit; font-size: 12px; }
)css";

// A script error shows in the page and in its status, for a reader and a
// test alike; then what both pages' scripts use.
constexpr const char* kErrorHandler = R"html(</script>
<script>
"use strict";
window.onerror = function (message, source, line) {
  var box = document.getElementById("errors");
  box.hidden = false;
  box.textContent += "script error: " + message + " (line " + line + ")\n";
  document.body.setAttribute("data-status", "error");
};
// Calls draw() now and again whenever the element `id` changes its width:
// the charts fit the window, a phone's too.
function drawAtWidth(id, draw) {
  var drawn = -1;
  function redraw() {
    var width = document.getElementById(id).clientWidth;
    if (width === drawn) return;
    drawn = width;
    draw();
  }
  redraw();
  window.addEventListener("resize", redraw);
}
)html";

// Starts inside the style element that head leaves open, adds the rules of this page alone, and
// ends just after the opening tag of the data script, where the JSON must follow. That script's
// type keeps the browser from running it. The script in kTail fills the empty elements here by
// their ids, so an id has to change in both texts. The table's wrapper has a height limit and
// scrolls by itself, which gives the sticky cells something to stick to; the z-index values put
// the head row above the stage column and their shared corner above both.
constexpr const char* kBody = R"html(
#table-wrap { overflow: auto; max-width: 100%; max-height: 85vh; border: 1px solid #ddd; }
#table-wrap table th, #table-wrap table td { border-top-width: 0; }
#table-wrap tr > :first-child { border-left-width: 0; }
#stages thead th { position: sticky; top: 0; z-index: 2; }
#stages td.stage, #stages thead th:first-child { position: sticky; left: 0; z-index: 1; }
#stages thead th:first-child { z-index: 3; }
.stars { display: inline-flex; width: 80px; height: 10px; vertical-align: middle; border: 1px solid #bbb; }
.stars b { display: block; height: 100%; }
#bot-choice label { margin-right: 12px; white-space: nowrap; }
</style>
</head>
<body data-status="loading">
<h1>tellumbo level lab</h1>
<p class="run" id="run"></p>
<pre id="errors" hidden></pre>
<h2>Bots</h2>
<div class="scroll"><table id="totals"><thead><tr><th>bot</th><th>attempts</th><th>cleared</th>
<th>clear rate</th><th>unfinished</th><th>stages below 50 %</th><th>weakest stage</th></tr></thead>
<tbody></tbody></table></div>
<p class="note">The clear rate counts the attempts that came to a result, a clear or a time-up.
An <span class="unfinished">unfinished</span> attempt (the run ended without a result screen, as
on a board with nothing to play) is counted apart and never as a failure; a stage whose attempts
were all unfinished has no rate. Stages of the same lowest rate are all named.</p>
<h2>Difficulty curve per bot</h2>
<p class="note" id="curve-note">Top of each chart: the share of attempts cleared per stage, the
whisker its 95 % interval (Wilson score interval). A stage is marked
<span class="harder">&#9660; harder</span> or <span class="easier">&#9650; easier</span> than its
neighbours (the stages played whose numbers are within <span id="reach">2</span> of it, by the
same bot, pooled; the dashed line) when the 95 % interval of the difference between its clear
rate and theirs leaves out 0 (Newcombe's hybrid score interval for a difference of two
proportions). <span class="unfinished">?</span> marks a stage with unfinished attempts.
Bottom: time left on the clears only — the box from the first to the third quartile, the bar
the median, the whisker the least and the most; the number under it is how many clears that is.
The star thresholds are drawn across it.</p>
<div id="curves"></div>
<h2>Stages</h2>
<p class="note">Click a heading to sort by it (again to reverse), or put <code>#sort=KEY</code>
in the address. The layout picture shows, in red, how often each panel was still dirty when the
clock ran out (the share of the time-ups; none drawn without a time-up). The command plays the
attempt named in a window: the time-up that left the most panels, else the first unfinished
one. <code>tellumbo</code> is the runner beside <code>tellumbo-lab</code>.</p>
<p id="bot-choice">Bot: </p>
<p class="legend note" id="tile-legend">Layouts: </p>
<div id="table-wrap"><table id="stages"><thead><tr id="stage-head"></tr></thead>
<tbody id="stage-rows"></tbody></table></div>
<p id="status" class="note"></p>
<script id="lab-data" type="application/json">)html";

// The table's state is shownBot, sorted, columns and rows. buildTable redraws it for shownBot and
// then calls sortBy; sortBy, given a key of another bot, sets shownBot and sorted and calls
// buildTable. The two do not loop, because on the second pass the key already belongs to shownBot.
// So "#sort=-clear:novice" switches to novice, rebuilds, and sorts by clear rate, highest first.
// applyFragment has to come after the first buildTable, since sortBy refuses a key that is not
// among the columns. Sorting moves the existing rows instead of making new ones.
constexpr const char* kTail = R"html((function () {
  var data = JSON.parse(document.getElementById("lab-data").textContent);
  var bots = data.run.bots;
  var stages = data.stages;
  var palette = { classic: "#1f77b4", novice: "#d62728", greedy: "#ff7f0e", planner: "#2ca02c" };
  var tileColours = ["#f3f3f7", "#d8b98a", "#8a5a2b", "#555555", "#2f7d45", "#9bd3a8"];
  var tileNames = ["clean", "half-dirty", "dirty", "rock", "moai", "pre-moai"];
  var svgNs = "http://www.w3.org/2000/svg";

  function colourOf(bot) { return palette[bot] || "#777"; }
  function percent(x) { return (100 * x).toFixed(0) + " %"; }
  function rateText(c) { return c.clearRate === null ? "no rate" : percent(c.clearRate); }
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
  function spread(q) { return q.median + " (" + q.q1 + "\u2013" + q.q3 + ")"; }

  function describeRun() {
    var r = data.run;
    var last = r.seed + r.runs - 1;
    var text = stages.length + " stages \u00d7 " + r.runs + " runs (seeds " + r.seed +
      (r.runs > 1 ? "\u2026" + last : "") + ") \u00d7 " + bots.length + " bots (" +
      bots.join(", ") + ")";
    if (r.layouts) text += "; layouts replaced from " + r.layouts + " (marked *)";
    document.getElementById("run").textContent = text;
    if (data.neighbourReach !== undefined)
      document.getElementById("reach").textContent = String(data.neighbourReach);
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
      tr.appendChild(html("td", String(t.unfinished), t.unfinished ? "unfinished" : undefined));
      tr.appendChild(html("td", String(t.stagesBelowHalf)));
      var weakest = t.weakestStages;
      tr.appendChild(html("td", weakest.length === 0 ? "\u2013" : weakest.join(", ") + " (" +
        percent(t.weakestRate) + (weakest.length > 1 ? ", " + weakest.length + " tied)" : ")"),
        "weakest"));
      body.appendChild(tr);
    });
  }

  function drawLegend() {
    var tiles = document.getElementById("tile-legend");
    tileNames.forEach(function (name, t) {
      var span = html("span");
      var swatch = html("i");
      swatch.style.background = tileColours[t];
      span.appendChild(swatch);
      span.appendChild(document.createTextNode(name));
      tiles.appendChild(span);
    });
    var heat = html("span");
    var swatch = html("i");
    swatch.style.background = "#e0162b";
    heat.appendChild(swatch);
    heat.appendChild(document.createTextNode("dirty at time-up (darker: more often)"));
    tiles.appendChild(heat);
  }

  // One chart per bot, its stages in rows as many as the width holds at
  // 14 px or more a stage (a multiple of ten of them), so that every stage
  // keeps its label on a phone too.
  function drawCurves() {
    var holder = document.getElementById("curves");
    holder.textContent = "";
    var width = Math.max(280, holder.clientWidth || 1000);
    var left = 42, right = 10, rateHeight = 110, timeHeight = 80, gap = 22;
    var fits = Math.max(5, Math.floor((width - left - right) / 14));
    var perRow = fits >= stages.length ? stages.length : Math.max(5, fits - fits % (fits >= 10 ? 10 : 5));
    var rowCount = Math.ceil(stages.length / perRow);
    var rowHeight = 16 + rateHeight + gap + timeHeight + 34;
    var step = (width - left - right) / perRow;
    bots.forEach(function (bot) {
      var colour = colourOf(bot);
      var harder = [], easier = [], unfinished = [];
      stages.forEach(function (s) {
        var c = s.bots[bot];
        if (c.versusNeighbours === "harder") harder.push(s.stage);
        if (c.versusNeighbours === "easier") easier.push(s.stage);
        if (c.unfinished > 0) unfinished.push(s.stage);
      });
      var title = html("h3", bot);
      title.style.color = colourOf(bot);
      holder.appendChild(title);
      var summary = html("p", undefined, "note marks");
      summary.setAttribute("data-bot", bot);
      summary.appendChild(html("span", "harder than their neighbours: " + (harder.join(", ") || "none"), "harder"));
      summary.appendChild(document.createTextNode("; "));
      summary.appendChild(html("span", "easier: " + (easier.join(", ") || "none"), "easier"));
      if (unfinished.length)
        summary.appendChild(html("span", "; unfinished attempts on " + unfinished.join(", "), "unfinished"));
      holder.appendChild(summary);
      var height = rowCount * rowHeight;
      var svg = el("svg", { "class": "chart curve", "data-bot": bot, viewBox: "0 0 " + width + " " + height,
        width: width, height: height, role: "img", "aria-label": "clear rate and time left per stage, " + bot });
      for (var row = 0; row < rowCount; ++row) {
        var top = row * rowHeight + 16;
        var timeTop = top + rateHeight + gap;
        var first = row * perRow;
        var part = stages.slice(first, first + perRow);
        var x = function (k) { return left + (k + 0.5) * step; };
        var yRate = function (r) { return top + rateHeight * (1 - r); };
        var yTime = function (t) {
          var v = Math.max(0, Math.min(data.stageSeconds, t));
          return timeTop + timeHeight * (1 - v / data.stageSeconds);
        };
        var plotRight = left + part.length * step;
        [0, 0.5, 1].forEach(function (r) {
          svg.appendChild(el("line", { x1: left, x2: plotRight, y1: yRate(r), y2: yRate(r), "class": "grid" }));
          svg.appendChild(el("text", { x: left - 4, y: yRate(r) + 4, "text-anchor": "end" }, percent(r)));
        });
        [0, 150, 300].forEach(function (t) {
          svg.appendChild(el("line", { x1: left, x2: plotRight, y1: yTime(t), y2: yTime(t), "class": "grid" }));
          svg.appendChild(el("text", { x: left - 4, y: yTime(t) + 4, "text-anchor": "end" }, t + " s"));
        });
        svg.appendChild(el("text", { x: left, y: top - 4 }, "clear rate"));
        svg.appendChild(el("text", { x: left, y: timeTop - 4 }, "time left on clears"));
        [["twoStars", "\u2605\u2605"], ["threeStars", "\u2605\u2605\u2605"]].forEach(function (t) {
          var y = yTime(data.starThresholds[t[0]]);
          svg.appendChild(el("line", { x1: left, x2: plotRight, y1: y, y2: y, "class": "threshold", "data-threshold": t[0] }));
          svg.appendChild(el("text", { x: plotRight - 2, y: y - 3, "text-anchor": "end" }, t[1] + " " + data.starThresholds[t[0]] + " s"));
        });
        var rates = [];
        part.forEach(function (s, k) {
          var c = s.bots[bot];
          var cx = x(k);
          svg.appendChild(el("text", { x: cx, y: timeTop + timeHeight + 26, "text-anchor": "middle",
            "class": "stage-label" }, String(s.stage) + (s.replaced ? "*" : "")));
          if (c.neighboursRate !== null && c.neighboursRate !== undefined)
            svg.appendChild(el("line", { x1: cx - step / 2, x2: cx + step / 2, y1: yRate(c.neighboursRate),
              y2: yRate(c.neighboursRate), stroke: "#999", "stroke-dasharray": "2 2" }));
          if (c.clearRate !== null) {
            rates.push(cx + "," + yRate(c.clearRate));
            svg.appendChild(el("line", { x1: cx, x2: cx, y1: yRate(c.clearRateLow), y2: yRate(c.clearRateHigh),
              stroke: colour, "stroke-opacity": 0.5, "stroke-width": 2 }));
            var dot = el("circle", { cx: cx, cy: yRate(c.clearRate), r: 3, fill: colour });
            dot.appendChild(el("title", {}, "stage " + s.stage + ", " + bot + ": " + c.clears + " of " +
              c.finished + " cleared (" + percent(c.clearRate) + "; 95 %: " + percent(c.clearRateLow) +
              " \u2013 " + percent(c.clearRateHigh) + ")" + (c.unfinished ? "; " + c.unfinished + " unfinished" : "")));
            svg.appendChild(dot);
          } else if (rates.length) {
            svg.appendChild(el("polyline", { points: rates.join(" "), fill: "none", stroke: colour, "stroke-width": 1.2 }));
            rates = [];
          }
          if (c.versusNeighbours === "harder")
            svg.appendChild(el("path", { "class": "flag harder", "data-stage": s.stage, fill: "#b00020",
              d: "M" + (cx - 5) + "," + (yRate(c.clearRateLow) + 4) + " h10 l-5,8 z" }));
          if (c.versusNeighbours === "easier")
            svg.appendChild(el("path", { "class": "flag easier", "data-stage": s.stage, fill: "#1b7a2e",
              d: "M" + (cx - 5) + "," + (yRate(c.clearRateHigh) - 4) + " h10 l-5,-8 z" }));
          if (c.unfinished > 0)
            svg.appendChild(el("text", { x: cx, y: top + 10, "text-anchor": "middle", "class": "unfinished-mark",
              fill: "#8a4b00", "font-weight": "bold" }, "?"));
          if (c.timeLeft) {
            var q = c.timeLeft, w = Math.max(3, Math.min(10, step * 0.6));
            var box = el("g", { "class": "box" });
            box.appendChild(el("line", { x1: cx, x2: cx, y1: yTime(q.min), y2: yTime(q.max), stroke: colour }));
            box.appendChild(el("rect", { x: cx - w / 2, y: yTime(q.q3), width: w,
              height: Math.max(1, yTime(q.q1) - yTime(q.q3)), fill: colour, "fill-opacity": 0.35, stroke: colour }));
            box.appendChild(el("line", { x1: cx - w / 2, x2: cx + w / 2, y1: yTime(q.median), y2: yTime(q.median),
              stroke: "#000", "stroke-width": 2 }));
            box.appendChild(el("title", {}, "stage " + s.stage + ", " + bot + ": time left over " + c.clears +
              " clears: median " + q.median + " s, quartiles " + q.q1 + " \u2013 " + q.q3 + " s, " + q.min +
              " \u2013 " + q.max + " s"));
            svg.appendChild(box);
          }
          svg.appendChild(el("text", { x: cx, y: timeTop + timeHeight + 12, "text-anchor": "middle",
            "class": "clear-count", fill: "#777", "font-size": "9px" }, String(c.clears)));
        });
        if (rates.length)
          svg.appendChild(el("polyline", { points: rates.join(" "), fill: "none", stroke: colour, "stroke-width": 1.2 }));
        svg.appendChild(el("text", { x: 2, y: timeTop + timeHeight + 12, "font-size": "9px", fill: "#777" }, "clears"));
        svg.appendChild(el("text", { x: 2, y: timeTop + timeHeight + 26 }, "stage"));
        [top, timeTop].forEach(function (y, p) {
          var h = p ? timeHeight : rateHeight;
          svg.appendChild(el("line", { x1: left, x2: left, y1: y, y2: y + h, "class": "axis" }));
          svg.appendChild(el("line", { x1: left, x2: plotRight, y1: y + h, y2: y + h, "class": "axis" }));
        });
      }
      holder.appendChild(svg);
    });
  }

  function layoutPicture(layout, c) {
    var size = 9;
    var picture = el("svg", { width: 8 * size, height: 8 * size, viewBox: "0 0 " + 8 * size + " " + 8 * size });
    layout.forEach(function (row, r) {
      for (var i = 0; i < row.length; ++i) {
        var cell = el("rect", { x: i * size, y: r * size, width: size - 0.5, height: size - 0.5,
          fill: tileColours[Number(row[i])] || "#f0f" });
        picture.appendChild(cell);
        var left = c && c.timeUps > 0 ? c.dirtyAtTimeUp[r][i] : 0;
        if (left > 0) {
          var heat = el("rect", { x: i * size + 1, y: r * size + 1, width: size - 2.5, height: size - 2.5,
            fill: "#e0162b", "fill-opacity": (0.2 + 0.8 * left / c.timeUps).toFixed(2), "class": "heat" });
          heat.appendChild(el("title", {}, "column " + i + ", row " + r + " from the top: dirty in " +
            left + " of " + c.timeUps + " time-ups"));
          picture.appendChild(heat);
        }
      }
    });
    return picture;
  }

  function starsBar(c) {
    var bar = html("span", undefined, "stars");
    var shades = ["#ccc", "#f2d68a", "#e0b23a", "#b8860b"];
    var n = c.attempts || 1;
    c.stars.forEach(function (count, k) {
      var part = html("b");
      part.style.width = (100 * count / n) + "%";
      part.style.background = shades[k];
      part.title = count + " of " + c.attempts + " with " + k + " stars";
      bar.appendChild(part);
    });
    return bar;
  }

  function command(s, bot, c) {
    return "tellumbo --start game --stage " + s.stage + " --seed " + c.watch.seed +
      " --epoch 0 --autoplay --bot " + bot + " --data-dir \"$(mktemp -d)\"";
  }

  var columns = [];
  var rows = [];
  var shownBot = bots[0];
  var sorted = { key: "stage", descending: false };

  function keyOf(name, bot) { return name + ":" + bot; }

  function rowValues(s) {
    var values = { stage: s.stage, dirty: dirtyCells(s.layout) };
    bots.forEach(function (bot) {
      var c = s.bots[bot];
      values[keyOf("clear", bot)] = c.clearRate;
      values[keyOf("versus", bot)] = c.versusNeighbours === "harder" ? -1 : c.versusNeighbours === "easier" ? 1 : 0;
      values[keyOf("unfinished", bot)] = c.unfinished;
      values[keyOf("stars", bot)] = c.attempts ? (c.stars[1] + 2 * c.stars[2] + 3 * c.stars[3]) / c.attempts : null;
      values[keyOf("time", bot)] = c.timeLeft ? c.timeLeft.median : null;
      values[keyOf("score", bot)] = c.score ? c.score.median : null;
      values[keyOf("reshuffles", bot)] = c.reshufflesPerAttempt;
      values[keyOf("left", bot)] = c.panelsLeftOnTimeUps;
    });
    return values;
  }

  function buildHead() {
    var bot = shownBot;
    columns = [
      { key: "stage", label: "stage" },
      { key: "layout", label: "layout, dirty at time-up", unsortable: true },
      { key: "dirty", label: "dirty", title: "panels to clean at the start" },
      { key: keyOf("clear", bot), label: "clear rate", title: "clears of the attempts with a result (95 % Wilson score interval)" },
      { key: keyOf("versus", bot), label: "vs neighbours", title: "pooled clear rate of the stages within " + data.neighbourReach + "; marked when the 95 % interval of the difference leaves out 0" },
      { key: keyOf("unfinished", bot), label: "unfinished" },
      { key: keyOf("stars", bot), label: "stars 0\u20133", title: "share of the attempts with 0, 1, 2 and 3 stars; sorts by the mean" },
      { key: keyOf("time", bot), label: "time left on clears", title: "median (quartiles) over the clears, and how many" },
      { key: keyOf("score", bot), label: "score", title: "median (quartiles) over the attempts with a result" },
      { key: keyOf("reshuffles", bot), label: "reshuffles", title: "per attempt" },
      { key: keyOf("left", bot), label: "panels left", title: "mean over the time-ups" },
      { key: "watch", label: "watch a failing attempt", unsortable: true }
    ];
    var head = document.getElementById("stage-head");
    head.textContent = "";
    columns.forEach(function (c) {
      var th = html("th", c.label);
      th.setAttribute("data-key", c.key);
      if (c.title) th.title = c.title;
      if (!c.unsortable) {
        th.className = "sortable";
        th.addEventListener("click", function () { clickSort(c.key); });
      }
      head.appendChild(th);
    });
  }

  function buildRow(s) {
    var bot = shownBot;
    var c = s.bots[bot];
    var tr = document.createElement("tr");
    tr.appendChild(html("td", s.stage + (s.replaced ? "*" : ""), "stage"));
    var picture = html("td", undefined, "layout");
    picture.appendChild(layoutPicture(s.layout, c));
    picture.appendChild(html("div", c.timeUps + " time-up" + (c.timeUps === 1 ? "" : "s"), "dim"));
    tr.appendChild(picture);
    tr.appendChild(html("td", String(dirtyCells(s.layout))));
    var rate = html("td", rateText(c) + " ", "rate");
    if (c.clearRate !== null) {
      rate.appendChild(html("small", percent(c.clearRateLow) + "\u2013" + percent(c.clearRateHigh)));
      rate.style.background = "hsl(" + Math.round(120 * c.clearRate) + ", 65%, 88%)";
    }
    rate.title = c.clears + " of " + c.finished + " with a result";
    tr.appendChild(rate);
    var versus = html("td", c.neighboursRate === null ? "\u2013" : percent(c.neighboursRate) + " ");
    if (c.versusNeighbours)
      versus.appendChild(html("span", c.versusNeighbours === "harder" ? "\u25bc harder" : "\u25b2 easier", c.versusNeighbours));
    tr.appendChild(versus);
    tr.appendChild(html("td", c.unfinished ? c.unfinished + " ?" : "0", c.unfinished ? "unfinished" : undefined));
    var stars = html("td");
    stars.appendChild(starsBar(c));
    stars.appendChild(html("small", " " + c.stars.join("/")));
    tr.appendChild(stars);
    var time = html("td", c.timeLeft ? spread(c.timeLeft) + " s " : "\u2013 ");
    time.appendChild(html("small", "n=" + c.clears));
    tr.appendChild(time);
    tr.appendChild(html("td", c.score ? spread(c.score) : "\u2013"));
    tr.appendChild(html("td", c.reshufflesPerAttempt.toFixed(2)));
    tr.appendChild(html("td", c.panelsLeftOnTimeUps === null ? "\u2013" : c.panelsLeftOnTimeUps.toFixed(1)));
    var watch = html("td", undefined, "watch");
    watch.style.textAlign = "left";
    if (c.watch) {
      watch.appendChild(html("div", "seed " + c.watch.seed + ": " + (c.watch.outcome === "timeup" ?
        "time-up, " + c.watch.dirtyLeft + " panels left" : "unfinished") +
        (s.replaced ? " (plays the table's layout, not the replaced one)" : ""), "dim"));
      var code = html("code", command(s, bot, c), "cmd");
      watch.appendChild(code);
      var copy = html("button", "copy");
      copy.type = "button";
      copy.addEventListener("click", function () {
        if (navigator.clipboard) navigator.clipboard.writeText(code.textContent).catch(function () {});
        var range = document.createRange();
        range.selectNodeContents(code);
        var selection = window.getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
      });
      watch.appendChild(copy);
    } else {
      watch.appendChild(html("span", "every attempt cleared", "dim"));
    }
    tr.appendChild(watch);
    return tr;
  }

  function buildTable() {
    buildHead();
    var body = document.getElementById("stage-rows");
    body.textContent = "";
    rows = stages.map(function (s) {
      var row = { node: buildRow(s), values: rowValues(s) };
      body.appendChild(row.node);
      return row;
    });
    sortBy(sorted.key.indexOf(":") > 0 ? sorted.key.split(":")[0] + ":" + shownBot : sorted.key, sorted.descending);
    document.querySelectorAll("#bot-choice input").forEach(function (input) { input.checked = input.value === shownBot; });
  }

  function drawBotChoice() {
    var choice = document.getElementById("bot-choice");
    bots.forEach(function (bot) {
      var label = html("label");
      var input = html("input");
      input.type = "radio";
      input.name = "bot";
      input.value = bot;
      input.addEventListener("change", function () { shownBot = bot; buildTable(); });
      label.appendChild(input);
      var name = html("span", " " + bot);
      name.style.color = colourOf(bot);
      label.appendChild(name);
      choice.appendChild(label);
    });
  }

  function sortBy(key, descending) {
    var colon = key.indexOf(":");
    if (colon > 0 && key.slice(colon + 1) !== shownBot && bots.indexOf(key.slice(colon + 1)) >= 0) {
      shownBot = key.slice(colon + 1);
      sorted = { key: key, descending: descending };
      buildTable();
      return true;
    }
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
    var fragment = decodeURIComponent(window.location.hash);
    var bot = /(?:^#|&)bot=([a-z]+)/.exec(fragment);
    if (bot && bots.indexOf(bot[1]) >= 0 && bot[1] !== shownBot) {
      shownBot = bot[1];
      buildTable();
    }
    var match = /(?:^#|&)sort=(-?)([^&]+)/.exec(fragment);
    if (match) sortBy(match[2], match[1] === "-");
  }

  describeRun();
  drawTotals();
  drawLegend();
  drawAtWidth("curves", drawCurves);
  drawBotChoice();
  buildTable();
  applyFragment();
  window.addEventListener("hashchange", applyFragment);
  window.labReport = { sortBy: sortBy };
  document.getElementById("status").textContent = "Drawn from " + stages.length + " stages.";
)html";

} // namespace

// Gives the start of a page up to an open style element, so the caller can add rules of its own
// and must then close both style and head, as kBody does. The title is put in as it stands and
// therefore has to be valid HTML text already: a plain name will do, while a '<' or '&' would have
// to be escaped by the caller first.
std::string ReportPage::head(const std::string& title) {
    // The character set is declared ahead of the title because the JSON later in the page is UTF-8
    // and not reduced to ASCII. The viewport line makes a phone report its real width; without it
    // the page would be laid out on a wider virtual screen, and the charts, which measure their
    // holder, would be drawn for that width and shrunk. kStyle comes last so that a page's own
    // rules follow the shared ones and win where both are equally specific, as with the table
    // borders that kBody sets to 0.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           title + "</title>\n<style>" + kStyle;
}

// Closes the function that the page's script has opened, so the text before it must end inside
// that function, after a complete statement. The status line is the last to run: if drawing
// throws, the script stops before it and the error handler has set "error". The test for "loading"
// keeps an error that was recorded earlier from being overwritten. An error that comes later, say
// in a click on a heading, still turns "ok" into "error", because the handler stays installed. The
// pointer is to a literal and stays valid for the whole run.
const char* ReportPage::scriptEnd() {
    // Drawn without an error: the page says so, for a test to read.
    return R"html(  if (document.body.getAttribute("data-status") === "loading") document.body.setAttribute("data-status", "ok");
})();
</script>
</body>
</html>
)html";
}

// The text begins with a closing script tag, so it belongs directly after the JSON, whose element
// is still open at that point. It then opens the element in which the page's own script continues,
// and leaves it open for scriptEnd to close. The handler is assigned before any drawing statement
// runs, so a failure in the first of them is already caught and shown in the errors box. The "use
// strict" at the top covers the page's script as well, since both stand in one element: assigning
// to an undeclared variable there is an error.
const char* ReportPage::scriptStart() {
    // drawAtWidth, in this text, starts from a width of −1, which no element has, so the first
    // call draws; a resize that changes only the height draws nothing. Its callback runs again and
    // again and must clear its old output first, as drawCurves does. A width of 1000 leaves 948
    // pixels for the plot, room for 67 stages of 14 pixels; rounded down to a multiple of ten that
    // is 60 a row, so 100 stages take two rows. At 360 pixels 22 fit, which becomes 20 a row and
    // five rows.
    return kErrorHandler;
}

// JSON inside a script element must not close it: every '<' (only ever in a
// text) is written as an escape.
std::string ReportPage::scriptSafe(const nlohmann::ordered_json& data) {
    // A path from the command line may not be UTF-8; its bad bytes are replaced
    // rather than refused.
    const std::string json =
        data.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // The dump is compact, on one line, and leaves characters beyond ASCII as UTF-8. The ordered
    // JSON type keeps the keys in the order in which they were inserted, so the same report gives
    // the same text. What is still to do is the one character that matters to the HTML parser.
    std::string out;
    // The size is a lower bound, right when nothing needs an escape. Each '<' becomes six
    // characters and so adds five: "a<b" grows from 3 to 8. The string then simply allocates more,
    // so this affects speed and not the result.
    out.reserve(json.size());
    // Going byte by byte cannot damage a longer character: in UTF-8 all the bytes of a character
    // beyond ASCII are 0x80 or higher, so none of them can equal '<', which is 0x3C.
    for (const char c : json) {
        // Without this, a text holding "</script>" would end the data element early and the rest
        // would be read as page content. The escape is JSON's own, so JSON.parse gives the '<'
        // back: a layout file named "a<b.txt" is still shown under that name. An HTML entity would
        // not do here, because the content of a script element is not decoded and the reader would
        // see the entity itself. The replacement is valid only inside a JSON string, which holds
        // because JSON uses no '<' in its structure.
        if (c == '<')
            out += "\\u003c";
        else
            out += c;
    }
    // Still JSON with the same values as before, apart from replaced bad bytes. The result is
    // meant for the content of a script element; in an attribute or in ordinary page text, quotes
    // and '&' would need escaping too.
    return out;
}

// The script takes the report's shape for granted. Each stage needs an entry under bots for every
// name in run.bots, since the charts and the table look it up directly. A figure that does not
// exist, such as clearRate without a finished attempt, has to be null and not left out: the script
// compares with null exactly, and a missing key would be shown as a percentage of no number.
// dirtyAtTimeUp is read by row from the top, then column; 3 of 12 time-ups give a red square of
// opacity 0.2 + 0.8 · 3 / 12 = 0.40.
std::string ReportPage::html(const nlohmann::ordered_json& report) {
    // Each join relies on what the part before left open: head leaves the style element to kBody,
    // kBody the data element to the JSON, scriptStart closes that one and opens the script, kTail
    // opens a function in it, and scriptEnd closes the function, the script and the page. The body
    // and the data have to stand before the script, because a browser runs an inline script as
    // soon as it reaches it, and the script looks up its elements and parses the data at once. As
    // head returns a std::string, the additions that follow join text and not pointers.
    return head("tellumbo level lab") + kBody + scriptSafe(report) + scriptStart() + kTail +
           scriptEnd();
}
