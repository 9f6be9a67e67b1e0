// The station's status page: asks /api/status every second and draws the
// last 24 hours of the chosen channels with dygraphs. Text goes in by
// textContent only: nothing the station reports becomes markup.
"use strict";

const DAY_MS = 24 * 60 * 60 * 1000;
const POLL_MS = 1000;
const GAP_MS = 10 * 60 * 1000;  // beacons further apart belong to different passes: the line breaks
let channels = [];        // name, unit, limits of each shown channel
let chosen = ["Batt Voltage"];
const charts = new Map(); // channel name -> {graph, rows, lastT, box}
let lastBeaconTime = null;

function el(tag, text, className) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = text;
  if (className) node.className = className;
  return node;
}

function ago(seconds) {
  if (seconds < 60) return seconds + " s ago";
  if (seconds < 3600) return Math.floor(seconds / 60) + " min ago";
  if (seconds < 86400) return Math.floor(seconds / 3600) + " h " + Math.floor((seconds % 3600) / 60) + " min ago";
  return Math.floor(seconds / 86400) + " d ago";
}

function bytes(count) {
  if (count === null || count === undefined) return "unknown";
  const units = ["B", "KiB", "MiB", "GiB", "TiB"];
  let value = count, unit = 0;
  while (value >= 1024 && unit < units.length - 1) { value /= 1024; unit++; }
  return value.toFixed(unit === 0 ? 0 : 1) + " " + units[unit];
}

function localTime(iso) { return iso ? new Date(iso).toLocaleString() : "–"; }

function showLink(status) {
  const link = status.link;
  const node = document.getElementById("link");
  node.className = "state state-" + link.state;
  let text = link.transport + " " + link.endpoint + ": " + link.state;
  if (link.since) text += " since " + localTime(link.since);
  if (link.state === "retrying") text += ", next try in " + link.retrySeconds + " s";
  if (link.state !== "connected" && link.reason) text += " (" + link.reason + ")";
  node.textContent = text;
  const c = status.counts;
  const ignored = c.ignored.otherKissPort + c.ignored.otherCommand + c.ignored.cutOff + c.ignored.oversized;
  document.getElementById("counts").textContent =
      c.frames + " frames, " + c.beacons + " beacons, " + ignored + " ignored, " + c.lost + " lost; " +
      link.reconnects + " reconnects";
}

function showBeacon(status) {
  const body = document.querySelector("#beacon tbody");
  body.replaceChildren();
  const beacon = status.lastBeacon;
  const time = document.getElementById("beacon-time");
  if (!beacon) {
    time.textContent = "no beacon yet";
  } else {
    time.textContent = "received " + localTime(beacon.time) + " (" + ago(beacon.ageSeconds) + ")";
    for (const channel of beacon.channels) {
      const row = el("tr", undefined, "level-" + channel.level);
      row.dataset.channel = channel.name;
      row.append(el("td", channel.name), el("td", channel.text, "value"), el("td", channel.unit));
      body.append(row);
    }
  }
  document.getElementById("today").textContent =
      "today (UTC): " + status.today.beacons + " beacons in " + status.today.passes + " passes";
}

function showAlarms(status) {
  const list = document.getElementById("alarms");
  list.replaceChildren();
  for (const alarm of status.alarms.active) {
    const item = el("li", alarm.level + ": " + alarm.channel + " " + alarm.side + ", worst " + alarm.worst + " " +
                    alarm.unit + (alarm.since ? ", since " + localTime(alarm.since) : "") +
                    (alarm.state === "returning" ? " (back inside, returning)" : ""),
                    "alarm level-" + alarm.level);
    list.append(item);
  }
  if (status.alarms.active.length === 0) list.append(el("li", "none active", "muted"));
}

function showSharing(status) {
  const s = status.sharing;
  let text = "off: no frame leaves the station";
  if (s.on) {
    text = s.sent + " sent, " + s.waiting + " waiting, " + s.rejected + " rejected";
    if (s.paused) text += "; paused: " + s.why;
    else if (s.failing) text += "; failing, tried again: " + s.why;
  }
  document.getElementById("sharing").textContent = text;
  const r = status.recording;
  let recording = (r.file || "(no file yet)") + ", " + bytes(r.freeBytes) + " free, " + r.written + " frames written";
  if (r.waiting > 0) recording += ", " + r.waiting + " waiting";
  if (r.error) recording += "; " + r.error;
  document.getElementById("recording").textContent = recording;
}

// The limit bands of a channel behind its line: warning yellow, critical red.
function bandPainter(limits) {
  return (canvas, area, graph) => {
    const band = (from, to, colour) => {
      const top = graph.toDomYCoord(to), bottom = graph.toDomYCoord(from);
      canvas.fillStyle = colour;
      canvas.fillRect(area.x, Math.min(top, bottom), area.w, Math.abs(bottom - top));
    };
    const [low, high] = graph.yAxisRange();
    const far = (high - low) * 100 + 1e6;
    if (limits.critLow !== null) band(limits.critLow - far, limits.critLow, "rgba(255,80,80,0.25)");
    if (limits.critHigh !== null) band(limits.critHigh, limits.critHigh + far, "rgba(255,80,80,0.25)");
    if (limits.warnLow !== null) band(limits.critLow !== null ? limits.critLow : limits.warnLow - far, limits.warnLow, "rgba(255,210,60,0.3)");
    if (limits.warnHigh !== null) band(limits.warnHigh, limits.critHigh !== null ? limits.critHigh : limits.warnHigh + far, "rgba(255,210,60,0.3)");
  };
}

async function records(since, names) {
  const url = "api/records?since=" + encodeURIComponent(new Date(since).toISOString()) +
              "&channels=" + encodeURIComponent(names.join(","));
  const answer = await fetch(url, {cache: "no-store"});
  if (!answer.ok) throw new Error("records: HTTP " + answer.status);
  return answer.json();
}

async function extendChart(name, chart) {
  let since = chart.lastT === null ? Date.now() - DAY_MS : chart.lastT;
  for (let page = 0; page < 20; page++) {
    const answer = await records(since, [name]);
    for (const record of answer.records) {
      if (chart.lastT !== null && record.t <= chart.lastT) continue;
      if (chart.lastT !== null && record.t - chart.lastT > GAP_MS) chart.rows.push([new Date(chart.lastT + 1), null]);
      chart.rows.push([new Date(record.t), record.v[0]]);
      chart.lastT = record.t;
    }
    if (!answer.more) break;
    since = Date.parse(answer.next);
  }
  const oldest = Date.now() - DAY_MS;
  while (chart.rows.length > 0 && chart.rows[0][0].getTime() < oldest) chart.rows.shift();
  if (chart.rows.length === 0) {
    chart.box.textContent = "no beacon of " + name + " in the last 24 hours";
    return;
  }
  if (chart.graph === null) {
    chart.box.textContent = "";
    const channel = channels.find((c) => c.name === name);
    chart.graph = new Dygraph(chart.box, chart.rows, {
      labels: ["time", name + (channel && channel.unit ? " (" + channel.unit + ")" : "")],
      title: name, legend: "follow", drawPoints: true, connectSeparatedPoints: false,
      underlayCallback: bandPainter(channel ? channel.limits : {}),
    });
  } else {
    chart.graph.updateOptions({file: chart.rows});
  }
}

function buildCharts() {
  const holder = document.getElementById("charts");
  for (const [name, chart] of charts) {
    if (!chosen.includes(name)) { chart.box.remove(); charts.delete(name); }
  }
  for (const name of chosen) {
    if (charts.has(name)) continue;
    const box = el("div", "loading " + name + "…", "chart");
    box.dataset.channel = name;
    holder.append(box);
    charts.set(name, {graph: null, rows: [], lastT: null, box});
  }
}

function updateCharts() {
  if (typeof Dygraph === "undefined") {
    document.getElementById("chart-note").textContent = "the chart library (libjs-dygraphs) is not installed";
    return;
  }
  buildCharts();
  for (const [name, chart] of charts) {
    extendChart(name, chart).catch((error) => { chart.box.textContent = String(error); });
  }
}

function buildChooser() {
  const holder = document.getElementById("chart-channels");
  holder.replaceChildren();
  for (const channel of channels) {
    const label = el("label");
    const box = el("input");
    box.type = "checkbox";
    box.checked = chosen.includes(channel.name);
    box.addEventListener("change", () => {
      chosen = channels.map((c) => c.name).filter((n) => n === channel.name ? box.checked : chosen.includes(n));
      updateCharts();
    });
    label.append(box, " " + channel.name);
    holder.append(label);
  }
}

async function poll() {
  try {
    const answer = await fetch("api/status", {cache: "no-store"});
    const status = await answer.json();
    if (channels.length === 0) {
      channels = status.channels;
      buildChooser();
    }
    showLink(status);
    showBeacon(status);
    showAlarms(status);
    showSharing(status);
    document.getElementById("updated").textContent = "updated " + new Date().toLocaleTimeString();
    const beaconTime = status.lastBeacon ? status.lastBeacon.time : null;
    if (beaconTime !== lastBeaconTime || charts.size === 0) {
      lastBeaconTime = beaconTime;
      updateCharts();
    }
  } catch (error) {
    document.getElementById("updated").textContent = "station not answering: " + error.message;
  }
  setTimeout(poll, POLL_MS);
}

poll();
