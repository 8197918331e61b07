// The operator's console: plain DOM, every stored value written as text.
"use strict";

(() => {
  const TOKEN_KEY = "brindlet-admin-token";
  const PAGE_SIZE = 20;
  const STATUS_NAMES = { 1: "waiting", 2: "shown", 3: "hidden" };

  const $ = (id) => document.getElementById(id);
  const state = { status: 0, page: 1, total: 0, editing: null };

  // Errors -----------------------------------------------------------------

  class ApiError extends Error {}

  function show(text, kind) {
    const box = $("message");
    box.textContent = text;
    box.className = kind === "info" ? "info" : "";
    box.hidden = false;
  }

  function clearMessage() {
    $("message").hidden = true;
    $("message").textContent = "";
  }

  function describe(code, msg) {
    const said = msg ? ` (the server said: ${msg})` : "";
    if (code === 403) return "The token was refused: this is not the administrator's token." + said;
    if (code === 400) return "The server refused the request: a field is missing or not allowed, or the item no longer exists." + said;
    if (code === 500) return "The server could not complete the request: its database failed or is unreachable." + said;
    return `The server answered with code ${code}.` + said;
  }

  // Requests -----------------------------------------------------------------

  function token() { return sessionStorage.getItem(TOKEN_KEY) || ""; }

  // POSTs `body` to `path`; resolves with the answer, or throws an ApiError
  // whose message says in words what went wrong.
  async function call(path, body) {
    let response;
    try {
      response = await fetch(path, {
        method: "POST",
        headers: { "Content-Type": "application/json", "Authorization": "Bearer " + token() },
        body: JSON.stringify(body || {}),
        credentials: "omit",
        cache: "no-store",
      });
    } catch (e) {
      throw new ApiError("The server could not be reached: " + e.message);
    }
    let answer = null;
    try { answer = await response.json(); } catch (e) { answer = null; }
    const header = answer && (answer.header || answer);
    // The export document is an answer of its own, without a code.
    const exported = answer && answer.format !== undefined && answer.code === undefined;
    const code = response.status !== 200 ? response.status : (exported ? 200 : header && header.code);
    if (code !== 200) {
      if (code === 403) signOut(false);
      throw new ApiError(describe(code, header && header.msg));
    }
    return answer;
  }

  async function run(action, done) {
    clearMessage();
    try {
      await action();
      if (done) show(done, "info");
    } catch (e) {
      show(e instanceof ApiError ? e.message : "Something went wrong on this page: " + e.message);
    }
  }

  // Cells ----------------------------------------------------------------------

  function cell(row, text, className) {
    const td = document.createElement("td");
    td.textContent = text == null ? "" : String(text);
    if (className) td.className = className;
    row.appendChild(td);
    return td;
  }

  // A link cell: clickable only for http and https addresses.
  function linkCell(row, address) {
    const td = document.createElement("td");
    td.className = "text";
    const text = address == null ? "" : String(address);
    let url = null;
    try { url = new URL(text); } catch (e) { url = null; }
    if (url && (url.protocol === "http:" || url.protocol === "https:")) {
      const a = document.createElement("a");
      a.href = url.href;
      a.textContent = text;
      a.target = "_blank";
      a.rel = "noopener noreferrer";
      td.appendChild(a);
    } else {
      td.textContent = text;
    }
    row.appendChild(td);
  }

  function button(parent, label, className, onClick) {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = label;
    b.className = className;
    b.addEventListener("click", onClick);
    parent.appendChild(b);
    return b;
  }

  function linkActions(row, link) {
    const td = cell(row, "", "actions");
    if (link.status !== 2) button(td, "Approve", "approve primary", () => setStatus(link, 2, "approved"));
    if (link.status !== 3) button(td, "Hide", "hide", () => setStatus(link, 3, "hidden"));
    button(td, "Edit", "edit", () => startEdit(link));
    button(td, "Delete", "delete danger", () => removeLink(link));
  }

  function linkRow(link, withStatus) {
    const row = document.createElement("tr");
    row.dataset.id = String(link.id);
    cell(row, link.id);
    if (withStatus) cell(row, STATUS_NAMES[link.status] || `status ${link.status}`, "status");
    cell(row, link.siteName, "text name");
    linkCell(row, link.link);  // the list writes the site link as "link"
    linkCell(row, link.imgLink);
    cell(row, link.intro, "text");
    linkActions(row, link);
    return row;
  }

  // Links ----------------------------------------------------------------------

  async function loadWaiting() {
    const answer = await call("/api/admin/friendship/list/", { status: 1, page: 1, size: 100 });
    const body = $("waiting").tBodies[0];
    body.replaceChildren(...answer.friendShipList.map((link) => linkRow(link, false)));
    $("waiting-count").textContent = `(${answer.total})`;
    $("waiting-empty").hidden = answer.total !== 0;
  }

  async function loadLinks() {
    const answer = await call("/api/admin/friendship/list/",
                              { status: state.status, page: state.page, size: PAGE_SIZE });
    const counts = answer.counts;
    const all = counts.applied + counts.shown + counts.hidden + counts.other;
    const shown = { all, applied: counts.applied, shown: counts.shown, hidden: counts.hidden, other: counts.other };
    document.querySelectorAll("[data-count]").forEach((span) => {
      span.textContent = `(${shown[span.dataset.count]})`;
    });
    document.querySelectorAll("#status-tabs button").forEach((b) => {
      b.classList.toggle("active", Number(b.dataset.status) === state.status);
    });
    $("links").tBodies[0].replaceChildren(...answer.friendShipList.map((link) => linkRow(link, true)));
    state.total = answer.total;
    const pages = Math.max(1, Math.ceil(state.total / PAGE_SIZE));
    $("page-info").textContent = `page ${state.page} of ${pages}, ${state.total} links`;
    $("page-prev").disabled = state.page <= 1;
    $("page-next").disabled = state.page >= pages;
  }

  async function reloadLinks() {
    await loadWaiting();
    await loadLinks();
  }

  function setStatus(link, status, word) {
    run(async () => {
      await call("/api/friendship/approval/", { id: link.id, result: status });
      await reloadLinks();
    }, `Link ${link.id} ${word}.`);
  }

  function removeLink(link) {
    if (!window.confirm(`Delete link ${link.id} for good?`)) return;
    run(async () => {
      await call("/api/friendship/delete/", { id: link.id });
      await reloadLinks();
    }, `Link ${link.id} deleted.`);
  }

  function startEdit(link) {
    state.editing = link.id;
    $("edit-id").textContent = String(link.id);
    $("edit-name").value = link.siteName || "";
    $("edit-link").value = link.link || "";
    $("edit-img").value = link.imgLink || "";
    $("edit-intro").value = link.intro || "";
    $("edit-panel").hidden = false;
    $("edit-name").focus();
  }

  function saveEdit(event) {
    event.preventDefault();
    const id = state.editing;
    run(async () => {
      await call("/api/admin/friendship/update/", {
        id,
        siteName: $("edit-name").value,
        siteLink: $("edit-link").value,
        imgLink: $("edit-img").value,
        intro: $("edit-intro").value,
      });
      $("edit-panel").hidden = true;
      await reloadLinks();
    }, `Link ${id} saved.`);
  }

  // Tags -----------------------------------------------------------------------

  function tagRow(tag) {
    const row = document.createElement("tr");
    row.dataset.id = String(tag.id);
    cell(row, tag.id);
    const nameCell = document.createElement("td");
    nameCell.className = "text";
    const input = document.createElement("input");
    input.value = tag.name == null ? "" : String(tag.name);
    input.className = "tag-rename-name";
    input.setAttribute("aria-label", `name of tag ${tag.id}`);
    nameCell.appendChild(input);
    row.appendChild(nameCell);
    cell(row, tag.create_time);
    const td = cell(row, "", "actions");
    button(td, "Rename", "rename", () => run(async () => {
      await call("/api/admin/tag/rename/", { id: tag.id, name: input.value });
      await loadTags();
    }, `Tag ${tag.id} renamed.`));
    button(td, "Delete", "delete danger", () => {
      if (!window.confirm(`Delete tag ${tag.id}?`)) return;
      run(async () => {
        await call("/api/admin/tag/delete/", { id: tag.id });
        await loadTags();
      }, `Tag ${tag.id} deleted.`);
    });
    return row;
  }

  async function loadTags() {
    const answer = await call("/api/tag/list", {});
    $("tags").tBodies[0].replaceChildren(...(answer.tags || []).map(tagRow));
  }

  function addTag(event) {
    event.preventDefault();
    run(async () => {
      await call("/api/tag/add", { name: $("tag-name").value });
      $("tag-name").value = "";
      await loadTags();
    }, "Tag added.");
  }

  // Export ---------------------------------------------------------------------

  function exportData() {
    run(async () => {
      const answer = await call("/api/admin/export/", {});
      const file = new Blob([JSON.stringify(answer) + "\n"], { type: "application/json" });
      const link = document.createElement("a");
      link.href = URL.createObjectURL(file);
      link.download = "brindlet-export.json";
      document.body.appendChild(link);
      link.click();
      link.remove();
      URL.revokeObjectURL(link.href);
      $("export-summary").textContent = `${answer.tags.length} tags and ${answer.links.length} links exported.`;
    }, "Export saved.");
  }

  // Signing in -----------------------------------------------------------------

  function showConsole(signedIn) {
    $("sign-in-panel").hidden = signedIn;
    $("console").hidden = !signedIn;
    $("sign-out").hidden = !signedIn;
  }

  function signOut(clearNotice) {
    sessionStorage.removeItem(TOKEN_KEY);
    showConsole(false);
    if (clearNotice) clearMessage();
  }

  async function openConsole() {
    await reloadLinks();
    await loadTags();
    showConsole(true);
  }

  function signIn(event) {
    event.preventDefault();
    sessionStorage.setItem(TOKEN_KEY, $("token").value);
    $("token").value = "";
    run(openConsole);
  }

  function start() {
    $("sign-in-form").addEventListener("submit", signIn);
    $("sign-out").addEventListener("click", () => signOut(true));
    $("edit-form").addEventListener("submit", saveEdit);
    $("edit-cancel").addEventListener("click", () => { $("edit-panel").hidden = true; });
    $("tag-add-form").addEventListener("submit", addTag);
    $("export").addEventListener("click", exportData);
    $("page-prev").addEventListener("click", () => { state.page -= 1; run(loadLinks); });
    $("page-next").addEventListener("click", () => { state.page += 1; run(loadLinks); });
    document.querySelectorAll("#status-tabs button").forEach((b) => {
      b.addEventListener("click", () => {
        state.status = Number(b.dataset.status);
        state.page = 1;
        run(loadLinks);
      });
    });
    if (token()) run(openConsole);
  }

  start();
})();
