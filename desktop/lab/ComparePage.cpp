/*
 * Builds the comparison page as one string: fixed markup in kBody, the comparison as JSON embedded
 * after it, and the script in kTail that draws from that JSON in the browser. No statistics are
 * worked out here; change, low, high and marked are read from the rows as they stand. The script
 * indexes the rows by stage and bot, draws one SVG chart per bot and then a table with two columns
 * per bot. Element ids tie kTail to kBody, and field names tie it to the JSON, so both ends of
 * each must change together.
 */
#include "desktop/lab/ComparePage.hpp"

#include "desktop/lab/ReportPage.hpp"

namespace {

// Begins with CSS rules, so the text before it must leave a style element open; this closes both
// style and head. It ends inside the open compare-data element, whose JSON type keeps the browser
// from running the content as a script. The z-index steps let the table scroll both ways: stage
// cells at 1 pass under the header row at 2, and the corner header at 3 stays above both. The body
// starts with data-status "loading".
constexpr const char* kBody = R"html(
#table-wrap { overflow: auto; max-width: 100%; max-height: 85vh; border: 1px solid #ddd; }
#rows thead th { position: sticky; top: 0; z-index: 2; }
#rows td.stage, #rows thead th:first-child { position: sticky; left: 0; z-index: 1; }
#rows thead th:first-child { z-index: 3; }
td.up { background: #dff3e3; }
td.down { background: #fbe0e3; }
</style>
</head>
<body data-status="loading">
<h1>tellumbo level lab: comparison</h1>
<p class="run">A: <span id="name-a"></span><br>B: <span id="name-b"></span></p>
<pre id="errors" hidden></pre>
<p class="note">For every stage and bot both reports played: the change in clear rate from A to B
(B − A; each rate over the attempts that came to a result) with its 95 % interval, Newcombe's
hybrid score interval for the difference of two proportions (built from the two Wilson score
intervals). A change is <span class="significant">marked</span> (&#9650; up, &#9660; down) when
its interval leaves out 0. * marks a stage whose layout differs between the two.</p>
<p class="note" id="left-out"></p>
<h2>Change in clear rate per bot</h2>
<div id="charts"></div>
<h2>Stages</h2>
<div id="table-wrap"><table id="rows"><thead><tr id="head"></tr></thead><tbody id="body"></tbody></table></div>
<script id="compare-data" type="application/json">)html";

// Opens a function that it leaves for scriptEnd() to close, and calls drawAtWidth, which is
// defined outside this text. drawCharts empties its holder first and can run again; drawTable only
// appends, so it must run once. A chart line holds as many stages as fit, rounded down to a
// multiple of 10 if there are too many for one line: at width 1000, room is 946 / 14 = 67, so 100
// stages go 60 to a line, on two lines. A change of +0.2 is drawn 150 * 0.8 / 2 = 60 below the
// band's top, and 0 in its middle.
constexpr const char* kTail = R"html((function () {
  var data = JSON.parse(document.getElementById("compare-data").textContent);
  var svgNs = "http://www.w3.org/2000/svg";
  var bots = data.bots;
  var stages = [];
  var byKey = {};
  data.rows.forEach(function (r) {
    if (stages.indexOf(r.stage) < 0) stages.push(r.stage);
    byKey[r.stage + ":" + r.bot] = r;
  });
  function node(name, text, cls) {
    var n = document.createElement(name);
    if (text !== undefined) n.textContent = text;
    if (cls) n.className = cls;
    return n;
  }
  function shape(name, attrs, text) {
    var n = document.createElementNS(svgNs, name);
    Object.keys(attrs).forEach(function (k) { n.setAttribute(k, attrs[k]); });
    if (text !== undefined) n.textContent = text;
    return n;
  }
  function pc(x) { return x === null ? "\u2013" : (100 * x).toFixed(0) + " %"; }
  function signed(x) { return (x > 0 ? "+" : x < 0 ? "\u2212" : "\u00b1") + Math.abs(100 * x).toFixed(0); }
  function direction(r) { return !r.marked ? "" : r.change > 0 ? "up" : "down"; }

  document.getElementById("name-a").textContent = data.a;
  document.getElementById("name-b").textContent = data.b;
  var out = [];
  var left = data.leftOut;
  if (left.stagesOnlyA.length) out.push("stages only in A, not compared: " + left.stagesOnlyA.join(", "));
  if (left.stagesOnlyB.length) out.push("stages only in B, not compared: " + left.stagesOnlyB.join(", "));
  if (left.botsOnlyA.length) out.push("bots only in A, not compared: " + left.botsOnlyA.join(", "));
  if (left.botsOnlyB.length) out.push("bots only in B, not compared: " + left.botsOnlyB.join(", "));
  document.getElementById("left-out").textContent = out.length ? out.join("; ") + "." :
    "Both reports played the same stages and bots.";

  function drawCharts() {
    var holder = document.getElementById("charts");
    holder.textContent = "";
    var width = Math.max(280, holder.clientWidth || 1000);
    var margin = 46, pitch = 14, band = 150;
    var room = Math.floor((width - margin - 8) / pitch);
    var perLine = room >= stages.length ? stages.length : Math.max(5, room - room % 10 || room - room % 5);
    var lines = Math.ceil(stages.length / perLine);
    var step = (width - margin - 8) / perLine;
    var lineHeight = band + 40;
    bots.forEach(function (bot) {
      var ups = [], downs = [];
      stages.forEach(function (s) {
        var r = byKey[s + ":" + bot];
        if (direction(r) === "up") ups.push(s);
        if (direction(r) === "down") downs.push(s);
      });
      holder.appendChild(node("h3", bot));
      var summary = node("p", undefined, "note marks");
      summary.setAttribute("data-bot", bot);
      summary.appendChild(node("span", "\u25b2 up: " + (ups.join(", ") || "none"), "easier"));
      summary.appendChild(document.createTextNode("; "));
      summary.appendChild(node("span", "\u25bc down: " + (downs.join(", ") || "none"), "harder"));
      holder.appendChild(summary);
      var svg = shape("svg", { "class": "chart change", "data-bot": bot, width: width, height: lines * lineHeight,
        viewBox: "0 0 " + width + " " + lines * lineHeight, role: "img", "aria-label": "change in clear rate, " + bot });
      for (var line = 0; line < lines; ++line) {
        var top = line * lineHeight + 12;
        var y = function (d) { return top + band * (1 - d) / 2; };
        var part = stages.slice(line * perLine, (line + 1) * perLine);
        var end = margin + part.length * step;
        [-1, -0.5, 0, 0.5, 1].forEach(function (d) {
          svg.appendChild(shape("line", { x1: margin, x2: end, y1: y(d), y2: y(d), "class": d === 0 ? "axis" : "grid" }));
          svg.appendChild(shape("text", { x: margin - 4, y: y(d) + 4, "text-anchor": "end" }, signed(d) + " %"));
        });
        part.forEach(function (s, k) {
          var r = byKey[s + ":" + bot];
          var cx = margin + (k + 0.5) * step;
          svg.appendChild(shape("text", { x: cx, y: top + band + 16, "text-anchor": "middle", "class": "stage-label" },
            s + (r.layoutChanged ? "*" : "")));
          if (r.change === null) {
            svg.appendChild(shape("text", { x: cx, y: y(0) - 4, "text-anchor": "middle", fill: "#8a4b00" }, "?"));
            return;
          }
          var colour = direction(r) === "up" ? "#1b7a2e" : direction(r) === "down" ? "#b00020" : "#777";
          svg.appendChild(shape("line", { x1: cx, x2: cx, y1: y(r.low), y2: y(r.high), stroke: colour, "stroke-width": 2,
            "stroke-opacity": r.marked ? 1 : 0.45 }));
          var dot = shape("circle", { cx: cx, cy: y(r.change), r: r.marked ? 4 : 2.5, fill: colour,
            "class": r.marked ? "mark " + direction(r) : "dot", "data-stage": s });
          dot.appendChild(shape("title", {}, "stage " + s + ", " + bot + ": " + pc(r.a.clearRate) + " \u2192 " +
            pc(r.b.clearRate) + ", change " + signed(r.change) + " % (95 %: " + signed(r.low) + " \u2026 " +
            signed(r.high) + ")"));
          svg.appendChild(dot);
        });
      }
      holder.appendChild(svg);
    });
  }

  function drawTable() {
    var head = document.getElementById("head");
    head.appendChild(node("th", "stage"));
    bots.forEach(function (bot) {
      head.appendChild(node("th", bot + " A \u2192 B"));
      head.appendChild(node("th", bot + " change (95 %)"));
    });
    var body = document.getElementById("body");
    stages.forEach(function (s) {
      var tr = document.createElement("tr");
      var first = byKey[s + ":" + bots[0]];
      tr.appendChild(node("td", s + (first.layoutChanged ? "*" : ""), "stage"));
      bots.forEach(function (bot) {
        var r = byKey[s + ":" + bot];
        var rates = node("td", pc(r.a.clearRate) + " \u2192 " + pc(r.b.clearRate));
        rates.title = r.a.clears + " of " + r.a.finished + " \u2192 " + r.b.clears + " of " + r.b.finished +
          (r.a.unfinished || r.b.unfinished ? "; unfinished " + r.a.unfinished + " \u2192 " + r.b.unfinished : "");
        tr.appendChild(rates);
        var change = node("td", r.change === null ? "no rate" : signed(r.change) + " % ");
        if (r.change !== null) change.appendChild(node("small", "[" + signed(r.low) + ", " + signed(r.high) + "]"));
        if (r.marked) {
          change.className = "significant " + direction(r);
          change.appendChild(document.createTextNode(direction(r) === "up" ? " \u25b2" : " \u25bc"));
        }
        tr.appendChild(change);
      });
      body.appendChild(tr);
    });
  }

  drawAtWidth("charts", drawCharts);
  drawTable();
)html";

} // namespace

// The comparison must hold a, b, bots, rows and leftOut with its four lists, as the script reads
// them unchecked. Every stage in rows needs a row for every bot, since a missing pair would stop
// the drawing with a script error. Stages appear in the order of their first row. A null change is
// allowed and means no rate: the chart shows a question mark and the table says "no rate".
// layoutChanged is read from the first bot's row for the table and from each bot's own row for its
// chart.
std::string ComparePage::html(const nlohmann::ordered_json& comparison) {
    // The order is fixed, because each piece continues markup that the one before left open. The
    // JSON lands inside the data element opened at the end of kBody, and scriptStart() has to end
    // that element before kTail can run as script. The JSON goes through scriptSafe() because a
    // string in it that held a closing script tag would otherwise end the element early and spill
    // the rest into the page.
    return ReportPage::head("tellumbo level lab: comparison") + kBody +
           ReportPage::scriptSafe(comparison) + ReportPage::scriptStart() + kTail +
           ReportPage::scriptEnd();
}
