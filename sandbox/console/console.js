// The sandbox console's script.
//
// The page cannot reach the search engine itself: it hands each request to the seo5 client
// through the mailbox, as the service's console always has. The parameters go into their
// fields, then the request's flag goes to "1"; the client takes the flag (sets it back to
// "0"), does the work and writes the results into the page, or calls the two progress
// functions below. While a request waits the page watches its flag to tell the user what
// is happening; when nothing waits the page runs no timer at all.
//
// With the sandbox's test hooks (SEO5_PAGE.testHooks) the page also polls the sandbox for
// scripted action lists, runs them and reports the page's state back (see runScript).
"use strict";

const SEO5 = window.SEO5_PAGE || { user: "", testHooks: false };

// Mailbox fields and result elements that the client reads or writes.
const MAILBOX_IDS = [
  "sb", "sokey", "nxlsb", "nxlkey", "sugsb", "sugsokey", "sugurl", "FirstPM", "szs", "zhishu",
  "DayNum", "ExeType", "Gx_ZiRan", "Gx_Xg", "Gx_SugZiRan", "Id",
];
const BATCHES = {
  natural: { flag: "Gx_ZiRan", status: "stGxZiRan", prefix: "ziran", list: "ziranklistobo" },
  dropdown: { flag: "Gx_Xg", status: "stGxXg", prefix: "", list: "klistobo" },
  suggestion: { flag: "Gx_SugZiRan", status: "stGxSug", prefix: "sugziran", list: "sugziranklistobo" },
};
const RESULT_IDS = ["ziran20pm"];
for (const kind of Object.keys(BATCHES)) {
  const b = BATCHES[kind];
  const p = b.prefix || "";
  const xg = p ? p + "xg" : "xg";
  RESULT_IDS.push(xg + "plgxjd", xg + "plgxkeylist", xg + "gxover", b.list, xg + "gxovernum");
}
const RESULT_ROWS = 100;

function byId(id) {
  return document.getElementById(id);
}

// ---------------------------------------------------------------- navigation

function showTab(name) {
  for (const item of document.querySelectorAll(".nav-item"))
    item.classList.toggle("active", item.dataset.tab === name);
  for (const panel of document.querySelectorAll(".tab-panel"))
    panel.classList.toggle("active", panel.id === "tab-" + name);
}

// ---------------------------------------------------------------- requests to the client

function setStatus(id, text, kind) {
  const el = byId(id);
  if (!el) return;
  el.textContent = text;
  el.className = "status" + (kind ? " " + kind : "");
}

function isWaiting(flagId) {
  const flag = byId(flagId);
  if (!flag) return false;
  return flagId === "ExeType" ? flag.value !== "0" : flag.value === "1";
}

const watches = {};
const kNotTakenHintMs = 5000;
const kGiveUpMs = 10 * 60 * 1000;
const kResultWaitMs = 120 * 1000;

// The nearest "value" accessor of `el`'s prototypes (the one in force when called, so a
// wrapper installed there by anyone else keeps working).
function valueAccessor(el) {
  for (let p = Object.getPrototypeOf(el); p; p = Object.getPrototypeOf(p)) {
    const d = Object.getOwnPropertyDescriptor(p, "value");
    if (d && d.set) return d;
  }
  return null;
}

// Calls `onSet(before, after)` after every write of the field's value, a write of the
// same value included. Events and DOM observers miss such writes; the setter does not.
function hookValue(el, onSet) {
  if (!el || !valueAccessor(el)) return;
  Object.defineProperty(el, "value", {
    configurable: true,
    enumerable: true,
    get() {
      return valueAccessor(this).get.call(this);
    },
    set(v) {
      const d = valueAccessor(this);
      const before = d.get.call(this);
      d.set.call(this, v);
      onSet(before, d.get.call(this));
    },
  });
}

// How the page learns that a command has ended, whatever it wrote (nothing after an error
// message, or the value that was there already): the client writes "0" into the flag
// once more when the command is over, only while the flag still holds "0", so a request
// raised again meanwhile stays raised. A page that does not watch sees no change.
const commandEnds = {};
function watchFlag(flagId) {
  if (flagId in commandEnds) return;
  commandEnds[flagId] = 0;
  hookValue(byId(flagId), (before, after) => {
    if (before === "0" && after === "0") commandEnds[flagId]++;
  });
}

// Counts the client's writes into `id`: into an input field through its value setter,
// into anything else through a mutation observer of its content.
const writeCounts = {};
function watchWrites(id) {
  if (id in writeCounts) return;
  writeCounts[id] = 0;
  const el = byId(id);
  if (!el) return;
  if ("value" in el && el.tagName === "INPUT") {
    hookValue(el, () => writeCounts[id]++);
    return;
  }
  new MutationObserver(() => writeCounts[id]++).observe(el, {
    subtree: true,
    childList: true,
    characterData: true,
    attributes: true,
  });
}

// A condition that holds once the client has written into `id` after this call.
function writtenFrom(id) {
  watchWrites(id);
  const start = writeCounts[id];
  return () => writeCounts[id] !== start;
}

// Raises `flagId` (with `value`, "1" unless told) and follows the request in the status
// line `statusId`: waiting, taken, and over once the client says its command has ended
// (or, with a client that does not say so, once `done()` holds). `done()` tells whether
// the command wrote its result: `doneText` then, `notDoneText` (the client has shown why)
// otherwise. `flash` names a field to highlight when the result is in.
function request(flagId, statusId, opts) {
  const flag = byId(flagId);
  if (!flag) return;
  const o = opts || {};
  watchFlag(flagId);
  flag.value = o.value || "1";
  clearTimeout(watches[flagId]);
  const started = Date.now();
  const endsBefore = commandEnds[flagId];
  let takenAt = 0;
  setStatus(statusId, "已提交，等待客户端接收…", "pending");
  const finish = () => {
    if (!o.done || o.done()) {
      setStatus(statusId, o.doneText || "已完成。", "done");
      if (o.flash) flash(o.flash);
    } else {
      setStatus(statusId, o.notDoneText || "客户端未返回结果，原因见客户端的提示。", "bad");
    }
  };
  const step = () => {
    const now = Date.now();
    const ended = commandEnds[flagId] !== endsBefore;
    if (!takenAt && isWaiting(flagId) && !ended) {
      if (now - started > kNotTakenHintMs)
        setStatus(statusId, "客户端尚未接收：请在 seo5 客户端中使用本页。", "bad");
      if (now - started < kGiveUpMs) watches[flagId] = setTimeout(step, 200);
      return;
    }
    if (!takenAt) {
      takenAt = now;
      setStatus(statusId, o.takenText || "客户端已接收，正在处理…", "pending");
    }
    if (ended || (o.done && o.done())) {
      finish();
      return;
    }
    if (now - takenAt > kResultWaitMs) {
      setStatus(statusId, "客户端已接收请求。", "");
      return;
    }
    watches[flagId] = setTimeout(step, 200);
  };
  watches[flagId] = setTimeout(step, 200);
}

function flash(id) {
  const el = byId(id);
  if (!el) return;
  el.classList.remove("flash");
  void el.offsetWidth;  // restarts the animation
  el.classList.add("flash");
}

// The rows stay as they are until the client writes new ones: a request that lists
// nothing (no keyword, an error) leaves the previous listing in view.
function queryNaturalRank() {
  const keyword = byId("sokey").value;
  const rowsWritten = writtenFrom("ziranRows");
  request("sb", "stSb", {
    done: () => {
      if (!rowsWritten()) return false;
      byId("ziranKeyword").textContent = "关键词：" + keyword;
      return true;
    },
    doneText: "客户端已返回结果，见下方。",
    notDoneText: keyword.trim()
      ? "未列出结果，原因见客户端的提示。"
      : "未查询：请先输入关键词。",
  });
}

function queryDropdown() {
  request("nxlsb", "stNxl", {
    takenText: "客户端已接收，下拉词将在客户端窗口中显示。",
    doneText: "下拉词已在客户端窗口中显示。",
  });
}

function querySiteRank() {
  request("sugsb", "stSug", {
    done: writtenFrom("FirstPM"),
    doneText: "查询完成，排名已填入“排名”。",
    notDoneText: "未取得排名，原因见客户端的提示。",
    flash: "FirstPM",
  });
}

function estimateClicks() {
  request("szs", "stSzs", {
    done: writtenFrom("DayNum"),
    doneText: "估算完成。",
    notDoneText: "未能估算，原因见客户端的提示。",
    flash: "DayNum",
  });
}

// ---------------------------------------------------------------- batch updates of jobs

function startBatch(kind) {
  const b = BATCHES[kind];
  const ids = [];
  for (const box of document.querySelectorAll("#jobTable input[type=checkbox]"))
    if (box.checked && box.dataset.kind === kind) ids.push(box.value);
  if (ids.length) byId("Id").value = ids.join(",");
  const counterId = (b.prefix ? b.prefix + "xg" : "xg") + "gxovernum";
  byId(counterId).innerHTML = "";
  request(b.flag, b.status, {
    done: () => byId(counterId).innerHTML.indexOf("更新完成") >= 0,
    takenText: "客户端已接收，正在更新…",
    doneText: "更新完成。",
    notDoneText: "更新未完成，原因见客户端的提示。",
  });
}

// ---------------------------------------------------------------- the keyword table

let currentGroup = 1;
let finishedJobs = 0;

// Keyword rows: every <tr> of "DataList" after the five header rows.
function keywordRows() {
  return Array.from(byId("DataList").getElementsByTagName("tr")).slice(5);
}

function checkBoxOf(row) {
  return row.getElementsByTagName("td")[0].getElementsByTagName("input")[0];
}

function selectGroup(group) {
  currentGroup = group;
  for (const seg of document.querySelectorAll(".seg"))
    seg.classList.toggle("active", Number(seg.dataset.group) === group);
  for (const row of keywordRows()) {
    const inGroup = Number(row.dataset.group) === group;
    row.classList.toggle("off", !inGroup);
    // A hidden row must not be sent along: the client reads every ticked row.
    if (!inGroup) checkBoxOf(row).checked = false;
  }
  byId("chkAll").checked = false;
  updateSummary();
}

function tickAll(on) {
  for (const row of keywordRows())
    if (Number(row.dataset.group) === currentGroup) checkBoxOf(row).checked = on;
  updateSummary();
}

function updateSummary() {
  const rows = keywordRows();
  let inGroup = 0;
  let ticked = 0;
  for (const row of rows) {
    if (Number(row.dataset.group) !== currentGroup) continue;
    inGroup++;
    if (checkBoxOf(row).checked) ticked++;
  }
  byId("dlSummary").textContent = rows.length
    ? "本组共 " + inGroup + " 个关键词，已选 " + ticked + " 个。"
    : "暂无关键词。";
}

// "刷新": the keyword list afresh from the server, and nothing else of the page: what the
// user has typed into the other panels stays. Ticks of rows that are still there stay too.
function reloadKeywords() {
  setStatus("stBdzr", "正在刷新…", "pending");
  const ticked = new Set();
  for (const row of keywordRows()) if (checkBoxOf(row).checked) ticked.add(checkBoxOf(row).value);
  fetch(location.href, { cache: "no-store" })
    .then((r) => {
      if (!r.ok) throw new Error("HTTP " + r.status);
      return r.text();
    })
    .then((html) => {
      const fresh = new DOMParser().parseFromString(html, "text/html").getElementById("DataList");
      if (!fresh) throw new Error("no keyword list in the reply");
      const body = byId("DataList").tBodies[0];
      for (const row of keywordRows()) row.remove();
      const rows = Array.from(fresh.getElementsByTagName("tr")).slice(5);
      for (const row of rows) {
        const box = checkBoxOf(row);
        box.checked = ticked.has(box.value);
        body.appendChild(document.importNode(row, true));
      }
      const count = byId("DataList").querySelector(".dl-title span");
      if (count) count.textContent = "共 " + rows.length + " 个";
      selectGroupKeepingTicks(currentGroup);
      setStatus("stBdzr", "列表已刷新。", "done");
    })
    .catch((e) => setStatus("stBdzr", "刷新失败：" + e.message, "bad"));
}

// selectGroup without clearing the ticks of the shown group.
function selectGroupKeepingTicks(group) {
  const kept = keywordRows().filter((row) => checkBoxOf(row).checked);
  selectGroup(group);
  for (const row of kept)
    if (Number(row.dataset.group) === group) checkBoxOf(row).checked = true;
  updateSummary();
}

function updateKeywords(all) {
  if (!all && !keywordRows().some((row) => checkBoxOf(row).checked)) {
    setStatus("stBdzr", "请先勾选要更新的关键词。", "bad");
    return;
  }
  const mode = currentGroup === 1 ? (all ? "2" : "1") : all ? "4" : "3";
  const finishedBefore = finishedJobs;
  request("ExeType", "stBdzr", {
    value: mode,
    done: () => finishedJobs !== finishedBefore,
    takenText: "客户端已开始更新，进度见上方。",
    doneText: "更新结束，点击“刷新”查看最新排名。",
  });
}

// ---------------------------------------------------------------- progress functions

// Calls of the two progress functions, newest last (kept for the test report).
const progressLog = [];

function logProgress(name, args) {
  progressLog.push({ fn: name, args: Array.from(args) });
  if (progressLog.length > 500) progressLog.shift();
}

function progressPanel() {
  const panel = byId("bdzrStatus");
  panel.style.display = "block";
  return panel;
}

// The client starts an account-wide update: `text` says what it does first (empty when
// it updates the ticked rows). During an update it shows what the client says meanwhile
// (a pause while the engine asks for verification), keeping the bar where it stands.
function sProcessMessage(text) {
  logProgress("sProcessMessage", arguments);
  const starting = byId("bdzrStatus").style.display !== "block" ||
                   byId("bdzrStatus").classList.contains("finished") || !text;
  const panel = progressPanel();
  panel.classList.remove("finished");
  byId("bdzrText").textContent = text ? String(text) : "正在更新选中的关键词…";
  if (!starting) return;
  byId("bdzrBar").style.width = "0%";
  byId("bdzrDetail").textContent = "";
}

// Progress of an account-wide update: before each keyword (finished 0; index = keywords
// done so far) and once at the end (finished 1; index = keywords done). A total of 0 at
// the end means there was nothing to update or the list could not be fetched.
function sProcessMessageMsgTxt(total, index, keyword, site, finished) {
  logProgress("sProcessMessageMsgTxt", arguments);
  const panel = progressPanel();
  const n = Number(total) || 0;
  const k = Number(index) || 0;
  const where = keyword || site ? String(keyword) + "（" + String(site) + "）" : "";
  if (Number(finished) === 1) {
    finishedJobs++;
    panel.classList.add("finished");
    if (n === 0) {
      byId("bdzrText").textContent = "没有可更新的关键词，或关键词列表获取失败。";
      byId("bdzrBar").style.width = "0%";
      byId("bdzrDetail").textContent = "";
    } else {
      byId("bdzrText").textContent = "更新完成：已更新 " + k + " / " + n + " 个关键词。";
      byId("bdzrBar").style.width = "100%";
      byId("bdzrDetail").textContent = where ? "最后更新：" + where : "";
    }
    return;
  }
  panel.classList.remove("finished");
  byId("bdzrText").textContent = "正在更新第 " + (k + 1) + " / " + n + " 个关键词…";
  byId("bdzrBar").style.width = (n ? Math.min(100, (k * 100) / n) : 0).toFixed(2) + "%";
  byId("bdzrDetail").textContent = where;
}

// ---------------------------------------------------------------- wiring

function on(id, handler) {
  const el = byId(id);
  if (el) el.addEventListener("click", handler);
}

function onEnter(id, handler) {
  const el = byId(id);
  if (el)
    el.addEventListener("keydown", (e) => {
      if (e.key === "Enter") handler();
    });
}

function wirePage() {
  for (const item of document.querySelectorAll(".nav-item"))
    item.addEventListener("click", () => showTab(item.dataset.tab));
  on("btnSb", queryNaturalRank);
  onEnter("sokey", queryNaturalRank);
  on("btnNxl", queryDropdown);
  onEnter("nxlkey", queryDropdown);
  on("btnSug", querySiteRank);
  on("btnSzs", estimateClicks);
  on("btnGxZiRan", () => startBatch("natural"));
  on("btnGxXg", () => startBatch("dropdown"));
  on("btnGxSug", () => startBatch("suggestion"));
  for (const seg of document.querySelectorAll(".seg"))
    seg.addEventListener("click", () => selectGroup(Number(seg.dataset.group)));
  byId("chkAll").addEventListener("change", (e) => tickAll(e.target.checked));
  byId("DataList").addEventListener("change", (e) => {
    if (e.target.id !== "chkAll") updateSummary();
  });
  on("btnUpChecked", () => updateKeywords(false));
  on("btnUpAll", () => updateKeywords(true));
  on("btnReload", reloadKeywords);
  selectGroup(1);
}

// ---------------------------------------------------------------- test hooks
//
// A script is {"id":N,"actions":[...]}; its actions run in order, each to its end, and the
// first failing action stops the script (the rest are reported as skipped). Actions:
//   {"do":"set","id":ID,"value":TEXT}          value of an input field
//   {"do":"raise","id":ID}                     value "1", as a console button does
//   {"do":"check","id":ID,"checked":BOOL}      tick or untick a check box (default true)
//   {"do":"click","id":ID}                     click an element (runs its handlers)
//   {"do":"tab","name":"single"|"batch"|"keywords"}
//   {"do":"sleep","ms":N}
//   {"do":"wait","id":ID,"prop":P,COND,"timeout_ms":N,"writes":BOOL}
//        P: "value" (default), "html", "text", "display", "shown", "width", "checked";
//        COND: "equals":X | "contains":X | "not":X | "changes":true (differs from what it
//        was when the script started); timeout_ms defaults to 10000, at most 300000.
//        The wait looks every 50 ms; with "writes":true (a value wait on an input field)
//        it also watches every write to the field's value through a setter put on the
//        field for the wait (running whatever setter was there), and ends on the write
//        that makes COND hold, so its "ms" is the time to that write.
//   {"do":"call","name":FUNCTION,"args":[...]} call a global function of the page
//   {"do":"report"}                            post the state now as a partial report
// The report: {"script":N,"ok":BOOL,"results":[{"i","do","ok","ms","error"?,"skipped"?,
// "value"?}],"state":{...}} (collectState); "ms" in tenths of a millisecond.

function delay(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function clamp(value, low, high, fallback) {
  const n = Number(value);
  if (value === undefined || value === null || !Number.isFinite(n)) return fallback;
  return Math.max(low, Math.min(high, n));
}

function elementOf(id) {
  const el = byId(id);
  if (!el) throw new Error("no element with id " + JSON.stringify(id));
  return el;
}

function inputOf(id) {
  const el = elementOf(id);
  if (!("value" in el) || el.tagName === "BUTTON")
    throw new Error(JSON.stringify(id) + " is not an input field");
  return el;
}

function readProp(id, prop) {
  const el = byId(id);
  if (!el) return null;
  switch (prop || "value") {
    case "value":
      return "value" in el ? String(el.value) : null;
    case "html":
      return el.innerHTML;
    case "text":
      return el.textContent;
    case "display":
      return el.style.display;
    case "shown":
      return getComputedStyle(el).display !== "none" ? "true" : "false";
    case "width":
      return el.style.width;
    case "checked":
      return el.checked ? "true" : "false";
  }
  throw new Error("unknown prop " + JSON.stringify(prop));
}

function conditionHolds(a, current, before) {
  if ("equals" in a) return current === String(a.equals);
  if ("contains" in a) return current !== null && current.indexOf(String(a.contains)) >= 0;
  if ("not" in a) return current !== String(a.not);
  if (a.changes) return current !== before;
  throw new Error("wait needs equals, contains, not or changes");
}

// Calls `seen` after every write to the input field's value, until the returned function
// is called; the write itself goes to whatever setter the field had.
function spyOnValueWrites(el, seen) {
  let d = null;
  for (let o = el; o && !d; o = Object.getPrototypeOf(o)) d = Object.getOwnPropertyDescriptor(o, "value");
  if (!d || !d.set) return () => undefined;
  const had = Object.getOwnPropertyDescriptor(el, "value");
  Object.defineProperty(el, "value", {
    configurable: true,
    enumerable: d.enumerable,
    get() {
      return d.get.call(this);
    },
    set(v) {
      d.set.call(this, v);
      seen();
    },
  });
  return () => {
    delete el.value;
    if (had) Object.defineProperty(el, "value", had);
  };
}

async function waitFor(a, snapshot) {
  const timeout = clamp(a.timeout_ms, 0, 300000, 10000);
  const deadline = Date.now() + timeout;
  const before = snapshot[a.id + "|" + (a.prop || "value")];
  let written = null;
  let stop = () => undefined;
  if (a.writes && (a.prop || "value") === "value") {
    stop = spyOnValueWrites(inputOf(a.id), () => {
      const current = readProp(a.id, a.prop);
      if (conditionHolds(a, current, before) && written) written(current);
    });
  }
  try {
    for (;;) {
      const current = readProp(a.id, a.prop);
      if (conditionHolds(a, current, before)) return current;
      if (Date.now() >= deadline)
        throw new Error(
          "timed out after " + timeout + " ms: " + a.id + "." + (a.prop || "value") + " is " +
            JSON.stringify(current));
      const write = new Promise((resolve) => {
        written = resolve;
      });
      const value = await Promise.race([write, delay(50)]);
      if (value !== undefined) return value;
    }
  } finally {
    stop();
  }
}

async function runAction(a, script, snapshot, results) {
  switch (a.do) {
    case "set":
      inputOf(a.id).value = a.value === undefined || a.value === null ? "" : String(a.value);
      return undefined;
    case "raise":
      inputOf(a.id).value = "1";
      return undefined;
    case "check": {
      const box = inputOf(a.id);
      if (box.type !== "checkbox") throw new Error(JSON.stringify(a.id) + " is not a check box");
      box.checked = a.checked !== false;
      updateSummary();
      return undefined;
    }
    case "click":
      elementOf(a.id).click();
      return undefined;
    case "tab":
      showTab(String(a.name));
      return undefined;
    case "sleep":
      await delay(clamp(a.ms, 0, 300000, 0));
      return undefined;
    case "wait":
      return waitFor(a, snapshot);
    case "call": {
      const fn = window[a.name];
      if (typeof fn !== "function") throw new Error("no page function " + JSON.stringify(a.name));
      fn.apply(null, Array.isArray(a.args) ? a.args : []);
      return undefined;
    }
    case "report":
      await postState(script.id, true, results, true);
      return undefined;
  }
  throw new Error("unknown action " + JSON.stringify(a.do));
}

function takeSnapshot(actions) {
  const snapshot = {};
  for (const a of actions)
    if (a && a.do === "wait" && a.changes)
      snapshot[a.id + "|" + (a.prop || "value")] = readProp(a.id, a.prop);
  return snapshot;
}

async function runScript(script) {
  const actions = Array.isArray(script.actions) ? script.actions : [];
  const snapshot = takeSnapshot(actions);
  const results = [];
  let ok = true;
  for (let i = 0; i < actions.length; i++) {
    const a = actions[i] || {};
    if (!ok) {
      results.push({ i: i, do: a.do, ok: false, skipped: true });
      continue;
    }
    const started = performance.now();
    const ms = () => Math.round((performance.now() - started) * 10) / 10;
    try {
      const value = await runAction(a, script, snapshot, results);
      const result = { i: i, do: a.do, ok: true, ms: ms() };
      if (value !== undefined) result.value = value;
      results.push(result);
    } catch (e) {
      ok = false;
      results.push({ i: i, do: a.do, ok: false, ms: ms(), error: String(e.message || e) });
    }
  }
  await postState(script.id, ok, results, false);
}

function collectState() {
  const fields = {};
  for (const id of MAILBOX_IDS) fields[id] = readProp(id, "value");
  const elements = {};
  for (const id of RESULT_IDS) {
    const el = byId(id);
    if (!el) {
      elements[id] = null;
      continue;
    }
    elements[id] = {
      display: el.style.display,
      shown: getComputedStyle(el).display !== "none",
      width: el.style.width,
    };
    if (id !== "ziran20pm") elements[id].html = el.innerHTML;
  }
  const rows = [];
  for (let r = 1; r <= RESULT_ROWS; r++)
    rows.push(["pm", "url", "title"].map((part) => readProp("key" + r + part, "html")));
  const dataList = keywordRows().map((row) => {
    const cells = row.getElementsByTagName("td");
    const box = checkBoxOf(row);
    return {
      value: box.value,
      checked: box.checked,
      keyword: cells[2].textContent,
      site: cells[3].textContent,
      group: Number(row.dataset.group),
    };
  });
  const statuses = {};
  for (const el of document.querySelectorAll(".status")) statuses[el.id] = el.textContent;
  return {
    user: SEO5.user,
    path: location.pathname,
    fields: fields,
    elements: elements,
    rows: rows,
    dataList: dataList,
    progress: progressLog.slice(),
    bdzr: {
      shown: byId("bdzrStatus").style.display === "block",
      text: byId("bdzrText").textContent,
      detail: byId("bdzrDetail").textContent,
      width: byId("bdzrBar").style.width,
    },
    statuses: statuses,
  };
}

function postState(scriptId, ok, results, partial) {
  const body = JSON.stringify({ script: scriptId, ok: ok, results: results, state: collectState() });
  const url = "/test/state?script=" + scriptId + (partial ? "&partial=1" : "");
  return fetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body: body })
    .then(() => undefined)
    .catch(() => undefined);
}

function pollScripts() {
  fetch("/test/script", { cache: "no-store" })
    .then((r) => (r.status === 200 ? r.json() : null))
    .then((script) => (script ? runScript(script) : null))
    .catch(() => undefined)
    .then(() => setTimeout(pollScripts, 200));
}

function startTestHooks() {
  postState(0, true, [], false).then(() => setTimeout(pollScripts, 200));
}

wirePage();
if (SEO5.testHooks === true) startTestHooks();
