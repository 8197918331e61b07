// The operator's console: plain DOM, every stored value written as text.
"use strict";

(() => {
  const TOKEN_KEY = "brindlet-admin-token";
  const LANGUAGE_KEY = "brindlet-language";
  const PAGE_SIZE = 20;
  const ROUTES = {
    list: "/api/admin/friendship/list/",
    health: "/api/admin/friendship/health/",
    check: "/api/admin/friendship/check/",
    notifications: "/api/admin/notifications/",
    resend: "/api/admin/notifications/resend/",
    groups: "/api/admin/groups/",
    groupsSave: "/api/admin/groups/save/",
    groupsDelete: "/api/admin/groups/delete/",
    groupsOrder: "/api/admin/groups/order/",
    groupsPlace: "/api/admin/groups/place/",
    groupLinksOrder: "/api/admin/groups/links/order/",
    feeds: "/api/admin/feeds/",
    feedAddress: "/api/admin/feeds/address/",
    feedFetch: "/api/admin/feeds/fetch/",
    avatar: "/api/public/avatar",
    avatarFetch: "/api/admin/avatar/fetch/",
    avatars: "/api/admin/avatars/",
  };
  const LIST_MAX_SIZE = 100;  // the most links the list gives at once

  // The page's words. "{0}", "{1}"… stand for the values put in.
  const TEXTS = {
    en: {
      title: "Brindlet console", otherLanguage: "中文", signOut: "Sign out",
      signInTitle: "Sign in", tokenLabel: "Administrator's token", signIn: "Sign in",
      tokenNote: "The token stays in this tab only and is forgotten when the tab closes.",
      timeZone: "Times are shown in this browser's time zone ({0}).",
      waitingTitle: "Waiting applications", waitingEmpty: "No application is waiting.",
      colId: "id", colSite: "Site", colLink: "Link", colImage: "Image", colIntro: "Introduction",
      colHealth: "Health", colStatus: "Status", colName: "Name", colCreated: "Created", colEvent: "Event",
      colChannel: "Channel", colState: "State", colTries: "Tries", colDelivered: "Delivered",
      colNextTry: "Next try", colLastError: "Last error", colLinkOf: "Link",
      editTitle: "Edit link", siteName: "Site name", siteLink: "Site link", imageLink: "Image link",
      save: "Save", cancel: "Cancel",
      linksTitle: "Every link", tabAll: "All", tabWaiting: "Waiting", tabShown: "Shown", tabHidden: "Hidden",
      tabOther: "Other:", healthFilter: "Health:", filterAll: "Every link", filterFailing: "Failing",
      filterOk: "OK", filterUnchecked: "Unchecked", filterNoBacklink: "No backlink",
      previous: "Previous", next: "Next", pageInfo: "page {0} of {1}, {2} links",
      notificationsTitle: "Notifications", notificationsEmpty: "No notification yet.", refresh: "Refresh",
      notificationsInfo: "page {0} of {1}, {2} notifications",
      tagsTitle: "Tags", newTag: "New tag", add: "Add",
      exportTitle: "Export", exportNoteBefore: "Every tag and link as one JSON file, which",
      exportNoteAfter: "takes back.", exportButton: "Export",
      statusWaiting: "waiting", statusShown: "shown", statusHidden: "hidden", statusOther: "status {0}",
      approve: "Approve", hide: "Hide", edit: "Edit", delete: "Delete", rename: "Rename",
      checkNow: "Check now", checking: "Checking…", sendAgain: "Send again",
      fetchAvatar: "Fetch avatar", fetchingAvatar: "Fetching…", avatarFetched: "Avatar of link {0}: {1}.",
      avatarNotFetched: "not fetched yet", avatarOutcome: "last fetch: {0}",
      linkApproved: "Link {0} approved.", linkHidden: "Link {0} hidden.", linkDeleted: "Link {0} deleted.",
      linkSaved: "Link {0} saved.", linkChecked: "Link {0} checked: {1}.", confirmDeleteLink: "Delete link {0} for good?",
      tagRenamed: "Tag {0} renamed.", tagDeleted: "Tag {0} deleted.", tagAdded: "Tag added.",
      confirmDeleteTag: "Delete tag {0}?", tagNameLabel: "name of tag {0}",
      exportSaved: "Export saved.", exportSummary: "{0} tags and {1} links exported.",
      resent: "Notification {0} will be sent again.",
      refusedToken: "The token was refused: this is not the administrator's token.",
      refusedRequest: "The server refused the request: a field is missing or not allowed, or the item no longer exists.",
      serverFailed: "The server could not complete the request: its database failed or is unreachable.",
      noSuchRoute: "This server does not offer that: its settings leave it off.",
      busy: "That is being done right now, by this server or another: try again in a moment.",
      otherCode: "The server answered with code {0}.", serverSaid: " (the server said: {0})",
      unreachable: "The server could not be reached: {0}", pageFault: "Something went wrong on this page: {0}",
      healthOk: "ok", healthOkUnjudged: "ok, backlink not judged", healthFailing: "failing",
      healthRefused: "refused address", healthNoBacklink: "no backlink",
      healthUnchecked: "unchecked", checkedAt: "checked {0}", lastOk: "last ok {0}", neverOk: "never ok",
      failuresInRow: "{0} failed checks in a row", failuresInRowOne: "1 failed check", imageOutcome: "image: {0}",
      outcome_ok: "ok", outcome_http_status: "HTTP {0}", outcome_dns: "name not found",
      outcome_connect: "no connection", outcome_tls: "TLS failed", outcome_timeout: "timed out",
      outcome_too_many_redirects: "too many redirects", outcome_refused_address: "refused address",
      outcome_bad_url: "not a valid address", outcome_not_image: "not an image",
      state_waiting: "waiting", state_delivered: "delivered", state_failed: "failed",
      "event_application.received": "new application", "event_link.shown": "link shown",
      "event_link.hidden": "link hidden", "event_link.failing": "link failing, hidden",
      "event_link.restored": "link working again, shown",
      channel_webhook: "webhook", channel_owner_mail: "mail to the owner", channel_applicant_mail: "mail to the applicant",
      deliveryId: "delivery {0}", earlierTry: "an earlier try failed: {0}",
      groupsTitle: "Groups", groupsNote: "Drag a group or a link to move it, or focus it and press Alt+↑ or Alt+↓.",
      newGroup: "New group", groupDescription: "Description", ungroupedTitle: "Ungrouped links",
      ungrouped: "ungrouped", groupShown: "shown", groupLabel: "group {0}", groupNameLabel: "name of group {0}",
      groupDescriptionLabel: "description of group {0}", moveUp: "Move up", moveDown: "Move down",
      moveTo: "Move to…", dragToMove: "Drag to move", moveToLabel: "move link {0} to", groupAdded: "Group added.",
      groupSaved: "Group {0} saved.",
      groupDeleted: "Group {0} deleted.", confirmDeleteGroup: "Delete group {0}? Its links become ungrouped.",
      groupsOrdered: "Groups reordered.", groupLinksOrdered: "Links of group {0} reordered.",
      linkMoved: "Link {0} moved.",
      colFeed: "Feed", postsTitle: "Friends' posts",
      postsNote: "The feed of each shown link: found from its page or the usual paths, unless you set its address. An empty address finds it again.",
      colFeedAddress: "Feed address", colLastFetch: "Last fetch", colLastPost: "Last post",
      feedNone: "no feed", feedNotYet: "not fetched yet", feedOk: "ok", feedQuiet: "quiet {0} days",
      feedQuietOne: "quiet 1 day", feedFailing: "failing: {0}", feedGone: "gone (410): set the address again",
      origin_owner: "set by you", origin_page: "announced by the page", origin_path: "found at a usual path",
      outcome_not_modified: "not modified", outcome_no_feed: "no feed found", outcome_not_feed: "not a feed",
      outcome_gone: "gone", outcome_too_large: "too large", outcome_stopped: "stopped",
      fetchNow: "Fetch now", fetching: "Fetching…", feedFetched: "Feed of link {0} fetched: {1}.",
      feedAddressSaved: "Feed address of link {0} saved.", feedAddressCleared: "Feed of link {0} will be found again.",
      feedAddressLabel: "feed address of link {0}",
    },
    zh: {
      title: "Brindlet 管理台", otherLanguage: "English", signOut: "退出",
      signInTitle: "登录", tokenLabel: "管理员令牌", signIn: "登录",
      tokenNote: "令牌只保存在此标签页中，关闭标签页即被忘记。",
      timeZone: "时间按此浏览器的时区（{0}）显示。",
      waitingTitle: "待审核的申请", waitingEmpty: "没有待审核的申请。",
      colId: "编号", colSite: "站点", colLink: "链接", colImage: "图片", colIntro: "简介",
      colHealth: "健康状况", colStatus: "状态", colName: "名称", colCreated: "创建时间", colEvent: "事件",
      colChannel: "渠道", colState: "状态", colTries: "尝试次数", colDelivered: "送达时间",
      colNextTry: "下次尝试", colLastError: "最近错误", colLinkOf: "链接",
      editTitle: "编辑链接", siteName: "站点名称", siteLink: "站点链接", imageLink: "图片链接",
      save: "保存", cancel: "取消",
      linksTitle: "全部链接", tabAll: "全部", tabWaiting: "待审核", tabShown: "已展示", tabHidden: "已隐藏",
      tabOther: "其他：", healthFilter: "健康状况：", filterAll: "全部", filterFailing: "失效",
      filterOk: "正常", filterUnchecked: "未检查", filterNoBacklink: "无回链",
      previous: "上一页", next: "下一页", pageInfo: "第 {0} 页，共 {1} 页，{2} 个链接",
      notificationsTitle: "通知", notificationsEmpty: "还没有通知。", refresh: "刷新",
      notificationsInfo: "第 {0} 页，共 {1} 页，{2} 条通知",
      tagsTitle: "标签", newTag: "新标签", add: "添加",
      exportTitle: "导出", exportNoteBefore: "全部标签和链接导出为一个 JSON 文件，",
      exportNoteAfter: "可将其导回。", exportButton: "导出",
      statusWaiting: "待审核", statusShown: "已展示", statusHidden: "已隐藏", statusOther: "状态 {0}",
      approve: "通过", hide: "隐藏", edit: "编辑", delete: "删除", rename: "重命名",
      checkNow: "立即检查", checking: "检查中…", sendAgain: "重新发送",
      fetchAvatar: "获取头像", fetchingAvatar: "获取中…", avatarFetched: "链接 {0} 的头像：{1}。",
      avatarNotFetched: "尚未获取", avatarOutcome: "上次获取：{0}",
      linkApproved: "链接 {0} 已通过。", linkHidden: "链接 {0} 已隐藏。", linkDeleted: "链接 {0} 已删除。",
      linkSaved: "链接 {0} 已保存。", linkChecked: "链接 {0} 已检查：{1}。", confirmDeleteLink: "永久删除链接 {0}？",
      tagRenamed: "标签 {0} 已重命名。", tagDeleted: "标签 {0} 已删除。", tagAdded: "标签已添加。",
      confirmDeleteTag: "删除标签 {0}？", tagNameLabel: "标签 {0} 的名称",
      exportSaved: "导出已保存。", exportSummary: "已导出 {0} 个标签和 {1} 个链接。",
      resent: "通知 {0} 将重新发送。",
      refusedToken: "令牌被拒绝：这不是管理员的令牌。",
      refusedRequest: "服务器拒绝了请求：缺少字段或字段不合要求，或该项已不存在。",
      serverFailed: "服务器无法完成请求：数据库出错或无法连接。",
      noSuchRoute: "此服务器不提供该功能：设置中未开启。",
      busy: "此操作正在进行中（本服务器或另一台服务器）：请稍后再试。",
      otherCode: "服务器返回代码 {0}。", serverSaid: "（服务器原话：{0}）",
      unreachable: "无法连接服务器：{0}", pageFault: "本页出错：{0}",
      healthOk: "正常", healthOkUnjudged: "正常，未判断回链", healthFailing: "失效", healthRefused: "地址被拒绝",
      healthNoBacklink: "无回链",
      healthUnchecked: "未检查", checkedAt: "检查于 {0}", lastOk: "上次正常 {0}", neverOk: "从未正常",
      failuresInRow: "连续 {0} 次检查失败", failuresInRowOne: "1 次检查失败", imageOutcome: "图片：{0}",
      outcome_ok: "正常", outcome_http_status: "HTTP {0}", outcome_dns: "域名无法解析",
      outcome_connect: "无法连接", outcome_tls: "TLS 握手失败", outcome_timeout: "超时",
      outcome_too_many_redirects: "重定向过多", outcome_refused_address: "地址被拒绝",
      outcome_bad_url: "地址无效", outcome_not_image: "不是图片",
      state_waiting: "等待发送", state_delivered: "已送达", state_failed: "失败",
      "event_application.received": "新申请", "event_link.shown": "链接已展示",
      "event_link.hidden": "链接已隐藏", "event_link.failing": "链接失效，已隐藏",
      "event_link.restored": "链接恢复，已展示",
      channel_webhook: "Webhook", channel_owner_mail: "发给站长的邮件", channel_applicant_mail: "发给申请人的邮件",
      deliveryId: "投递编号 {0}", earlierTry: "先前一次尝试失败：{0}",
      groupsTitle: "分组", groupsNote: "拖动分组或链接即可移动它，或先选中它再按 Alt+↑ 或 Alt+↓。",
      newGroup: "新分组", groupDescription: "描述", ungroupedTitle: "未分组的链接",
      ungrouped: "未分组", groupShown: "展示", groupLabel: "分组 {0}", groupNameLabel: "分组 {0} 的名称",
      groupDescriptionLabel: "分组 {0} 的描述", moveUp: "上移", moveDown: "下移",
      moveTo: "移到…", dragToMove: "拖动以移动", moveToLabel: "把链接 {0} 移到", groupAdded: "分组已添加。",
      groupSaved: "分组 {0} 已保存。",
      groupDeleted: "分组 {0} 已删除。", confirmDeleteGroup: "删除分组 {0}？其中的链接将变为未分组。",
      groupsOrdered: "分组顺序已更新。", groupLinksOrdered: "分组 {0} 的链接顺序已更新。",
      linkMoved: "链接 {0} 已移动。",
      colFeed: "订阅", postsTitle: "朋友的文章",
      postsNote: "每个展示中的链接的订阅源：从其页面或常见路径找到，除非你设定了地址。地址留空即重新查找。",
      colFeedAddress: "订阅地址", colLastFetch: "上次获取", colLastPost: "最新文章",
      feedNone: "无订阅", feedNotYet: "尚未获取", feedOk: "正常", feedQuiet: "{0} 天未更新",
      feedQuietOne: "1 天未更新", feedFailing: "失败：{0}", feedGone: "已不存在（410）：请重新设定地址",
      origin_owner: "由你设定", origin_page: "页面声明", origin_path: "常见路径",
      outcome_not_modified: "未修改", outcome_no_feed: "未找到订阅", outcome_not_feed: "不是订阅源",
      outcome_gone: "已不存在", outcome_too_large: "过大", outcome_stopped: "已停止",
      fetchNow: "立即获取", fetching: "获取中…", feedFetched: "链接 {0} 的订阅已获取：{1}。",
      feedAddressSaved: "链接 {0} 的订阅地址已保存。", feedAddressCleared: "链接 {0} 的订阅将重新查找。",
      feedAddressLabel: "链接 {0} 的订阅地址",
    },
  };
  const HTML_LANG = { en: "en", zh: "zh-CN" };

  const $ = (id) => document.getElementById(id);
  // The features this server serves, named by the server in the page: the
  // console asks for no route of one that is off.
  const FEATURES = new Set((document.body.dataset.features || "").split(" ").filter(Boolean));
  const state = {
    language: "en", status: 0, outcome: "", page: 1, editing: null,
    health: FEATURES.has("link-checks"), backlinks: FEATURES.has("backlinks"),
    notifications: FEATURES.has("notifications"), notificationsPage: 1,
    groups: FEATURES.has("groups"), dragging: null, focusAfterMove: null,
    feeds: FEATURES.has("feeds"),
    avatars: FEATURES.has("avatars"), avatarVersion: {},  // link id -> a cache buster after a fetch
    answers: {},  // the last answers, rendered again when the language changes
  };

  // Language and time ------------------------------------------------------------

  // The kept choice of this tab, else the first of the browser's languages the page speaks.
  function chooseLanguage() {
    const kept = sessionStorage.getItem(LANGUAGE_KEY);
    if (kept && TEXTS[kept]) return kept;
    for (const tag of navigator.languages || [navigator.language]) {
      const primary = String(tag).toLowerCase().split("-")[0];
      if (TEXTS[primary]) return primary;
    }
    return "en";
  }

  // The page's word for a code word of the server, else the code word itself.
  function word(prefix, code) {
    return TEXTS.en[prefix + code] ? t(prefix + code) : String(code);
  }

  function t(key, ...values) {
    const text = TEXTS[state.language][key] ?? TEXTS.en[key] ?? key;
    return text.replace(/\{(\d)\}/g, (_, i) => String(values[Number(i)]));
  }

  // Appends the text of `key` to `parent`, with `values` (text or nodes) in its places.
  function fill(parent, key, ...values) {
    const parts = (TEXTS[state.language][key] ?? TEXTS.en[key]).split(/\{(\d)\}/);
    parts.forEach((part, i) => {
      if (i % 2 === 0) {
        if (part) parent.appendChild(document.createTextNode(part));
      } else {
        const value = values[Number(part)];
        parent.appendChild(value instanceof Node ? value : document.createTextNode(String(value)));
      }
    });
    return parent;
  }

  function applyTexts() {
    document.documentElement.lang = HTML_LANG[state.language];
    document.querySelectorAll("[data-text]").forEach((el) => { el.textContent = t(el.dataset.text); });
    $("time-zone").textContent = t("timeZone", Intl.DateTimeFormat().resolvedOptions().timeZone);
  }

  function switchLanguage() {
    state.language = state.language === "zh" ? "en" : "zh";
    sessionStorage.setItem(LANGUAGE_KEY, state.language);
    clearMessage();
    applyTexts();
    renderAll();
  }

  const ZONED_TIME = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)$/;

  // A time from the server in the browser's local time, to the second; text
  // without a zone is shown as it came.
  function localTime(text) {
    if (text == null || text === "") return "—";
    if (!ZONED_TIME.test(text)) return String(text);
    const d = new Date(text);
    const two = (n) => String(n).padStart(2, "0");
    return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ` +
           `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
  }

  function timeNode(text) {
    const el = document.createElement("time");
    if (text) el.dateTime = String(text);
    el.textContent = localTime(text);
    return el;
  }

  // Errors -----------------------------------------------------------------

  class ApiError extends Error {
    constructor(message, code) {
      super(message);
      this.code = code;
    }
  }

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
    const said = msg ? t("serverSaid", msg) : "";
    const known = { 403: "refusedToken", 400: "refusedRequest", 500: "serverFailed", 404: "noSuchRoute", 409: "busy" };
    return (known[code] ? t(known[code]) : t("otherCode", code)) + said;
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
      throw new ApiError(t("unreachable", e.message), 0);
    }
    let answer = null;
    try { answer = await response.json(); } catch (e) { answer = null; }
    const header = answer && (answer.header || answer);
    // The export document is an answer of its own, without a code.
    const exported = answer && answer.format !== undefined && answer.code === undefined;
    const code = response.status !== 200 ? response.status : (exported ? 200 : header && header.code);
    if (code !== 200) {
      if (code === 403) signOut(false);
      throw new ApiError(describe(code, header && header.msg), code);
    }
    return answer;
  }

  // Runs `action`; shows the text it resolves with, or what went wrong.
  async function run(action) {
    clearMessage();
    try {
      const done = await action();
      if (done) show(done, "info");
    } catch (e) {
      show(e instanceof ApiError ? e.message : t("pageFault", e.message));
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

  function element(parent, tag, className, text) {
    const el = document.createElement(tag);
    if (className) el.className = className;
    if (text != null) el.textContent = String(text);
    parent.appendChild(el);
    return el;
  }

  // A link as text, clickable only for http and https addresses.
  function linkNode(address) {
    const text = address == null ? "" : String(address);
    let url = null;
    try { url = new URL(text); } catch (e) { url = null; }
    if (!url || (url.protocol !== "http:" && url.protocol !== "https:")) return document.createTextNode(text);
    const a = document.createElement("a");
    a.href = url.href;
    a.textContent = text;
    a.target = "_blank";
    a.rel = "noopener noreferrer";
    return a;
  }

  function linkCell(row, address) {
    cell(row, "", "text").appendChild(linkNode(address));
  }

  function button(parent, label, className, onClick) {
    const b = element(parent, "button", className, label);
    b.type = "button";
    b.addEventListener("click", () => onClick(b));
    return b;
  }

  function statusName(status) {
    const names = { 1: "statusWaiting", 2: "statusShown", 3: "statusHidden" };
    return names[status] ? t(names[status]) : t("statusOther", status);
  }

  function outcomeText(outcome, httpStatus) {
    const key = "outcome_" + outcome;
    return TEXTS.en[key] ? t(key, httpStatus == null ? "" : httpStatus) : String(outcome);
  }

  // Health ---------------------------------------------------------------------

  function healthVerdict(check) {
    if (!check) return "unchecked";
    if (check.outcome === "refused_address") return "refused";
    if (check.outcome !== "ok") return "failing";
    if (check.backlink === false) return "no-backlink";
    // A page that is not HTML (or too long) leaves its backlink unknown.
    return check.backlink === null && state.backlinks ? "ok-unjudged" : "ok";
  }

  const VERDICT_TEXT = {
    ok: "healthOk", "ok-unjudged": "healthOkUnjudged", failing: "healthFailing", refused: "healthRefused",
    "no-backlink": "healthNoBacklink", unchecked: "healthUnchecked",
  };

  function healthCell(row, check) {
    const td = cell(row, "", "health");
    const verdict = healthVerdict(check);
    const badge = element(td, "span", "badge health-" + verdict, t(VERDICT_TEXT[verdict]));
    badge.dataset.health = verdict;
    if (!check) return;
    if (check.finalUrl) td.title = String(check.finalUrl);
    if (verdict === "failing" || verdict === "refused") {
      if (verdict === "failing") element(td, "div", "detail outcome", outcomeText(check.outcome, check.httpStatus));
      element(td, "div", "detail failures",
              check.failures === 1 ? t("failuresInRowOne") : t("failuresInRow", check.failures));
      const since = element(td, "div", "detail last-ok");
      if (check.lastOkAt) fill(since, "lastOk", timeNode(check.lastOkAt));
      else since.textContent = t("neverOk");
    }
    if (check.image && check.image !== "ok") {
      element(td, "div", "detail image", t("imageOutcome", outcomeText(check.image, null)));
    }
    fill(element(td, "div", "detail checked-at"), "checkedAt", timeNode(check.checkedAt));
  }

  function checkNow(link, b) {
    b.disabled = true;
    b.textContent = t("checking");
    run(async () => {
      try {
        const answer = await call(ROUTES.check, { id: link.id });
        await reloadLinks();
        const verdict = healthVerdict(answer.check);
        return t("linkChecked", link.id, verdict === "failing"
          ? outcomeText(answer.check.outcome, answer.check.httpStatus) : t(VERDICT_TEXT[verdict]));
      } finally {
        b.disabled = false;
        b.textContent = t("checkNow");
      }
    });
  }

  // Feeds ----------------------------------------------------------------------

  const FAILED_FEED = (outcome) => !["ok", "not_modified", "no_feed"].includes(outcome);

  function feedOf(linkId) {
    const feeds = state.answers.feeds;
    return feeds ? feeds.get(linkId) : undefined;
  }

  // A feed in words: gone, failing with its outcome, no feed, quiet N days.
  function feedVerdict(feed) {
    if (!feed || !feed.outcome) return feed && feed.feedUrl ? ["not-yet", t("feedNotYet")] : ["none", t("feedNone")];
    if (feed.gone) return ["gone", t("feedGone")];
    if (FAILED_FEED(feed.outcome)) return ["failing", t("feedFailing", outcomeText(feed.outcome, feed.httpStatus))];
    if (feed.outcome === "no_feed") return ["none", t("feedNone")];
    if (feed.quietDays == null || feed.quietDays === 0) return ["ok", t("feedOk")];
    return ["quiet", feed.quietDays === 1 ? t("feedQuietOne") : t("feedQuiet", feed.quietDays)];
  }

  function feedCell(row, feed) {
    const td = cell(row, "", "feed");
    const [kind, words] = feedVerdict(feed);
    const badge = element(td, "span", "badge feed-" + kind, words);
    badge.dataset.feed = kind;
    if (feed && feed.origin) element(td, "div", "detail origin", t("origin_" + feed.origin));
  }

  async function loadFeeds() {
    if (!state.feeds) return;
    const answer = await call(ROUTES.feeds, {});
    state.answers.feeds = new Map((answer.feeds || []).map((feed) => [feed.linkId, feed]));
  }

  function feedAddressCell(row, feed) {
    const td = cell(row, "", "feed-address");
    const form = element(td, "form", "inline");
    const input = element(form, "input");
    input.value = feed.feedUrl || "";
    input.setAttribute("aria-label", t("feedAddressLabel", feed.linkId));
    button(form, t("save"), "save", () => form.requestSubmit());
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      const url = input.value.trim();
      run(async () => {
        await call(ROUTES.feedAddress, { id: feed.linkId, feedUrl: url });
        await reloadFeeds();
        return t(url ? "feedAddressSaved" : "feedAddressCleared", feed.linkId);
      });
    });
  }

  function fetchFeedNow(feed, b) {
    b.disabled = true;
    b.textContent = t("fetching");
    run(async () => {
      try {
        const answer = await call(ROUTES.feedFetch, { id: feed.linkId });
        await reloadFeeds();
        return t("feedFetched", feed.linkId, outcomeText(answer.feed.outcome, answer.feed.httpStatus));
      } finally {
        b.disabled = false;
        b.textContent = t("fetchNow");
      }
    });
  }

  function feedRow(feed) {
    const row = document.createElement("tr");
    row.dataset.id = String(feed.linkId);
    cell(row, feed.linkId);
    cell(row, feed.siteName, "text name");
    feedAddressCell(row, feed);
    feedCell(row, feed);
    const fetched = cell(row, "", "fetched-at");
    if (feed.fetchedAt) fetched.append(timeNode(feed.fetchedAt));
    const post = cell(row, "", "last-post");
    if (feed.lastPost) {
      const title = element(post, "div", "text post-title");
      title.append(linkNode(feed.lastPost.url));
      title.firstChild.textContent = feed.lastPost.title || feed.lastPost.url;
      post.append(timeNode(feed.lastPostAt));
    }
    button(cell(row, "", "actions"), t("fetchNow"), "fetch", (b) => fetchFeedNow(feed, b));
    return row;
  }

  function renderFeeds() {
    $("posts-panel").hidden = !state.feeds;
    document.querySelectorAll(".feed-column").forEach((th) => { th.hidden = !state.feeds; });
    const feeds = state.answers.feeds;
    if (!feeds) return;
    const shown = [...feeds.values()].filter((feed) => feed.status === 2);
    $("feeds").tBodies[0].replaceChildren(...shown.map(feedRow));
  }

  async function reloadFeeds() {
    await loadFeeds();
    renderFeeds();
    renderWaiting();
    renderLinks();
  }

  // Links ----------------------------------------------------------------------

  function linkActions(row, link) {
    const td = cell(row, "", "actions");
    if (link.status !== 2) button(td, t("approve"), "approve primary", () => setStatus(link, 2, "linkApproved"));
    if (link.status !== 3) button(td, t("hide"), "hide", () => setStatus(link, 3, "linkHidden"));
    button(td, t("edit"), "edit", () => startEdit(link));
    button(td, t("delete"), "delete danger", () => removeLink(link));
    if (state.health) button(td, t("checkNow"), "check", (b) => checkNow(link, b));
    if (state.avatars && link.status === 2) button(td, t("fetchAvatar"), "fetch-avatar", (b) => fetchAvatar(link, b));
  }

  // The avatar the blog keeps (or its placeholder), from this console's own
  // origin, beside the address it was fetched from.
  function avatarCell(row, link) {
    const td = cell(row, "", "text avatar");
    if (state.avatars && link.status === 2) {
      const img = element(td, "img", "avatar");
      img.alt = "";
      img.width = img.height = 32;
      const version = state.avatarVersion[link.id];
      img.src = `${ROUTES.avatar}?id=${link.id}&size=64${version ? `&_=${version}` : ""}`;
    }
    td.appendChild(linkNode(link.imgLink));
    if (state.avatars && link.status === 2) avatarOutcomeLine(td, avatarOf(link.id));
  }

  function avatarOf(linkId) {
    const avatars = state.answers.avatars;
    return avatars ? avatars.get(linkId) : undefined;
  }

  // How the link's last avatar fetch ended, in words, with its time.
  function avatarOutcomeLine(td, avatar) {
    const line = element(td, "div", "detail avatar-outcome");
    if (!avatar || !avatar.outcome) {
      line.dataset.outcome = "";
      line.textContent = t("avatarNotFetched");
      return;
    }
    line.dataset.outcome = avatar.outcome;
    line.textContent = t("avatarOutcome", outcomeText(avatar.outcome, null));
    if (avatar.fetchedAt) line.append(" ", timeNode(avatar.fetchedAt));
  }

  async function loadAvatars() {
    if (!state.avatars) return;
    const answer = await call(ROUTES.avatars, {});
    state.answers.avatars = new Map((answer.avatars || []).map((avatar) => [avatar.id, avatar]));
  }

  function fetchAvatar(link, b) {
    b.disabled = true;
    b.textContent = t("fetchingAvatar");
    run(async () => {
      try {
        const answer = await call(ROUTES.avatarFetch, { id: link.id });
        state.avatarVersion[link.id] = Date.now();
        await reloadLinks();
        return t("avatarFetched", link.id, answer.avatar.outcome);
      } finally {
        b.disabled = false;
        b.textContent = t("fetchAvatar");
      }
    });
  }

  function linkRow(link, withStatus) {
    const row = document.createElement("tr");
    row.dataset.id = String(link.id);
    cell(row, link.id);
    if (withStatus) cell(row, statusName(link.status), "status");
    cell(row, link.siteName, "text name");
    linkCell(row, link.link);  // the list writes the site link as "link"
    avatarCell(row, link);
    cell(row, link.intro, "text");
    if (state.health) healthCell(row, link.check);
    if (state.feeds) feedCell(row, feedOf(link.id));
    linkActions(row, link);
    return row;
  }

  // The waiting applications, with their checks when the server checks links.
  async function loadWaiting() {
    const query = { status: 1, page: 1, size: 100 };
    if (state.health) {
      const health = await call(ROUTES.health, query);
      state.answers.waiting = { total: health.total, links: health.links };
    } else {
      const answer = await call(ROUTES.list, query);
      state.answers.waiting = { total: answer.total, links: answer.friendShipList };
    }
    renderWaiting();
  }

  function renderWaiting() {
    const waiting = state.answers.waiting;
    if (!waiting) return;
    document.querySelectorAll(".health-column").forEach((th) => { th.hidden = !state.health; });
    $("health-filter").hidden = !state.health;
    $("waiting").tBodies[0].replaceChildren(...waiting.links.map((link) => linkRow(link, false)));
    $("waiting-count").textContent = `(${waiting.total})`;
    $("waiting-empty").hidden = waiting.total !== 0;
  }

  // Every link of the chosen status (and health): the counts come from the list.
  async function loadLinks() {
    const query = { status: state.status, page: state.page, size: PAGE_SIZE };
    if (state.health) {
      const counted = await call(ROUTES.list, { ...query, page: 1, size: 1 });
      const answer = await call(ROUTES.health, { ...query, outcome: state.outcome });
      state.answers.links = { counts: counted.counts, total: answer.total, links: answer.links };
    } else {
      const answer = await call(ROUTES.list, query);
      state.answers.links = { counts: answer.counts, total: answer.total, links: answer.friendShipList };
    }
    renderLinks();
  }

  function renderLinks() {
    const links = state.answers.links;
    if (!links) return;
    const counts = links.counts;
    const all = counts.applied + counts.shown + counts.hidden + counts.other;
    const shown = { all, applied: counts.applied, shown: counts.shown, hidden: counts.hidden, other: counts.other };
    document.querySelectorAll("[data-count]").forEach((span) => {
      span.textContent = `(${shown[span.dataset.count]})`;
    });
    document.querySelectorAll("#status-tabs button").forEach((b) => {
      b.classList.toggle("active", Number(b.dataset.status) === state.status);
    });
    document.querySelectorAll("#health-filter button").forEach((b) => {
      b.classList.toggle("active", b.dataset.outcome === state.outcome);
    });
    $("links").tBodies[0].replaceChildren(...links.links.map((link) => linkRow(link, true)));
    const pages = Math.max(1, Math.ceil(links.total / PAGE_SIZE));
    $("page-info").textContent = t("pageInfo", state.page, pages, links.total);
    $("page-prev").disabled = state.page <= 1;
    $("page-next").disabled = state.page >= pages;
  }

  async function reloadLinks() {
    await loadFeeds();  // the feed column of the lists below
    renderFeeds();
    await loadAvatars();  // each link's last avatar fetch
    await loadWaiting();
    await loadLinks();
    await loadGroups();  // a link's name, status or removal shows in its group too
  }

  function setStatus(link, status, done) {
    run(async () => {
      await call("/api/friendship/approval/", { id: link.id, result: status });
      await reloadLinks();
      await loadNotifications();  // the events of the change
      return t(done, link.id);
    });
  }

  function removeLink(link) {
    if (!window.confirm(t("confirmDeleteLink", link.id))) return;
    run(async () => {
      await call("/api/friendship/delete/", { id: link.id });
      await reloadLinks();
      return t("linkDeleted", link.id);
    });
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
      return t("linkSaved", id);
    });
  }

  // Notifications ---------------------------------------------------------------

  async function loadNotifications() {
    if (!state.notifications) return;
    state.answers.notifications = await call(ROUTES.notifications, { page: state.notificationsPage, size: PAGE_SIZE });
    renderNotifications();
  }

  function notificationLinkCell(row, link) {
    const td = cell(row, "", "text");
    if (!link) return;
    element(td, "div", "name", link.siteName);
    element(td, "div").appendChild(linkNode(link.link));
    element(td, "div", "detail", `#${link.id} · ${statusName(link.status)}`);
  }

  // A failed row's last error is why it failed; on any other row it is only
  // the error of an earlier try.
  function lastErrorCell(row, note) {
    if (note.state === "failed" || note.lastError == null) {
      cell(row, note.lastError, "text error");
    } else {
      cell(row, t("earlierTry", note.lastError), "text earlier-error");
    }
  }

  function notificationRow(note) {
    const row = document.createElement("tr");
    row.dataset.id = String(note.id);
    cell(row, note.id);
    const event = cell(row, word("event_", note.event), "event");
    element(event, "div", "detail", note.event);
    if (note.deliveryId) element(event, "div", "detail delivery", t("deliveryId", note.deliveryId));
    cell(row, word("channel_", note.channel), "channel");
    const stateCell = cell(row, word("state_", note.state), "state state-" + note.state);
    stateCell.dataset.state = String(note.state);
    cell(row, note.tries);
    cell(row, "").appendChild(timeNode(note.createdAt));
    cell(row, "").appendChild(timeNode(note.deliveredAt));
    cell(row, "").appendChild(timeNode(note.state === "waiting" ? note.nextTryAt : null));
    lastErrorCell(row, note);
    notificationLinkCell(row, note.link);
    const td = cell(row, "", "actions");
    if (note.canSendAgain) button(td, t("sendAgain"), "resend primary", () => resend(note));
    return row;
  }

  function renderNotifications() {
    $("notifications-panel").hidden = !state.notifications;
    const answer = state.answers.notifications;
    if (!answer) return;
    const notes = answer.notifications || [];
    $("notifications").tBodies[0].replaceChildren(...notes.map(notificationRow));
    $("notifications-count").textContent = `(${answer.total})`;
    $("notifications-empty").hidden = answer.total !== 0;
    const pages = Math.max(1, Math.ceil(answer.total / PAGE_SIZE));
    $("notifications-info").textContent = t("notificationsInfo", state.notificationsPage, pages, answer.total);
    $("notifications-prev").disabled = state.notificationsPage <= 1;
    $("notifications-next").disabled = state.notificationsPage >= pages;
  }

  function resend(note) {
    run(async () => {
      await call(ROUTES.resend, { id: note.id });
      await loadNotifications();
      return t("resent", note.id);
    });
  }

  // Tags -----------------------------------------------------------------------

  function tagRow(tag) {
    const row = document.createElement("tr");
    row.dataset.id = String(tag.id);
    cell(row, tag.id);
    const input = element(cell(row, "", "text"), "input", "tag-rename-name");
    input.value = tag.name == null ? "" : String(tag.name);
    input.setAttribute("aria-label", t("tagNameLabel", tag.id));
    cell(row, "").appendChild(timeNode(tag.create_time));
    const td = cell(row, "", "actions");
    button(td, t("rename"), "rename", () => run(async () => {
      await call("/api/admin/tag/rename/", { id: tag.id, name: input.value });
      await loadTags();
      return t("tagRenamed", tag.id);
    }));
    button(td, t("delete"), "delete danger", () => {
      if (!window.confirm(t("confirmDeleteTag", tag.id))) return;
      run(async () => {
        await call("/api/admin/tag/delete/", { id: tag.id });
        await loadTags();
        return t("tagDeleted", tag.id);
      });
    });
    return row;
  }

  async function loadTags() {
    state.answers.tags = await call("/api/tag/list", {});
    renderTags();
  }

  function renderTags() {
    const answer = state.answers.tags;
    if (answer) $("tags").tBodies[0].replaceChildren(...(answer.tags || []).map(tagRow));
  }

  function addTag(event) {
    event.preventDefault();
    run(async () => {
      await call("/api/tag/add", { name: $("tag-name").value });
      $("tag-name").value = "";
      await loadTags();
      return t("tagAdded");
    });
  }

  // Groups ---------------------------------------------------------------------

  // Every link, for the names of the groups' links: the list comes in pages.
  async function allLinks() {
    const links = new Map();
    for (let page = 1; ; page += 1) {
      const answer = await call(ROUTES.list, { status: 0, page, size: LIST_MAX_SIZE });
      const found = answer.friendShipList || [];
      for (const link of found) links.set(link.id, link);
      if (found.length === 0 || page * LIST_MAX_SIZE >= answer.total) return links;
    }
  }

  async function loadGroups() {
    if (!state.groups) return;
    const answer = await call(ROUTES.groups, {});
    state.answers.groups = { groups: answer.groups || [], links: await allLinks() };
    renderGroups();
  }

  function renderGroups() {
    $("groups-panel").hidden = !state.groups;
    const answer = state.answers.groups;
    if (!answer) return;
    const placed = new Set(answer.groups.flatMap((group) => group.links));
    const loose = [...answer.links.keys()].filter((id) => !placed.has(id)).sort((a, b) => a - b);
    $("groups").replaceChildren(...answer.groups.map((group, index) => groupItem(group, index)));
    $("ungrouped").replaceChildren(...loose.map((id, index) => groupLinkItem(id, null, index)));
    refocus();
  }

  // The item moved by the keyboard keeps the focus once the list is drawn again.
  function refocus() {
    const moved = state.focusAfterMove;
    state.focusAfterMove = null;
    if (!moved) return;
    const item = document.querySelector(`#groups-panel li.${moved.kind}[data-id="${moved.id}"]`);
    if (item) item.focus();
  }

  // `ids` with the one at `from` moved to `to`.
  function moved(ids, from, to) {
    const out = [...ids];
    out.splice(to, 0, out.splice(from, 1)[0]);
    return out;
  }

  function changeGroups(request, focus) {
    run(async () => {
      const done = await request();
      state.focusAfterMove = focus || null;
      await loadGroups();
      return done;
    });
  }

  function orderGroups(from, to, focus) {
    const ids = state.answers.groups.groups.map((group) => group.id);
    if (to < 0 || to >= ids.length || to === from) return;
    changeGroups(async () => {
      await call(ROUTES.groupsOrder, { ids: moved(ids, from, to) });
      return t("groupsOrdered");
    }, focus);
  }

  function orderGroupLinks(group, from, to, focus) {
    if (to < 0 || to >= group.links.length || to === from) return;
    changeGroups(async () => {
      await call(ROUTES.groupLinksOrder, { groupId: group.id, ids: moved(group.links, from, to) });
      return t("groupLinksOrdered", group.name);
    }, focus);
  }

  // Puts a link into a group (0: ungrouped) at `position`; past the end is last.
  function placeLink(linkId, groupId, position) {
    changeGroups(async () => {
      await call(ROUTES.groupsPlace, { linkId, groupId, position });
      return t("linkMoved", linkId);
    });
  }

  function groupById(id) {
    return state.answers.groups.groups.find((group) => group.id === id) || null;
  }

  function saveGroup(body, done) {
    changeGroups(async () => {
      const answer = await call(ROUTES.groupsSave, body);
      return t(done, body.id || answer.id);
    });
  }

  function addGroup(event) {
    event.preventDefault();
    const body = { name: $("group-name").value, description: $("group-description").value };
    run(async () => {
      await call(ROUTES.groupsSave, body);
      $("group-name").value = "";
      $("group-description").value = "";
      await loadGroups();
      return t("groupAdded");
    });
  }

  function removeGroup(group) {
    if (!window.confirm(t("confirmDeleteGroup", group.name))) return;
    changeGroups(async () => {
      await call(ROUTES.groupsDelete, { id: group.id });
      return t("groupDeleted", group.name);
    });
  }

  // Up and down buttons, and Alt+Arrow on the focused item, move it one place.
  function moveControls(item, parent, kind, id, move) {
    button(parent, "↑", "up", () => move(-1, null)).setAttribute("aria-label", t("moveUp"));
    button(parent, "↓", "down", () => move(1, null)).setAttribute("aria-label", t("moveDown"));
    item.addEventListener("keydown", (event) => {
      if (event.target !== item || !event.altKey) return;
      const step = { ArrowUp: -1, ArrowDown: 1 }[event.key];
      if (!step) return;
      event.preventDefault();
      move(step, { kind, id });
    });
  }

  // Dragging: what is dragged is kept here; each item says what it takes.
  function draggable(handle, kind, id) {
    handle.draggable = true;
    handle.addEventListener("dragstart", (event) => {
      event.stopPropagation();
      state.dragging = { kind, id };
      event.dataTransfer.effectAllowed = "move";
      event.dataTransfer.setData("text/plain", `${kind} ${id}`);
    });
    handle.addEventListener("dragend", () => { state.dragging = null; });
  }

  function dropTarget(target, accepts, onDrop) {
    target.addEventListener("dragover", (event) => {
      if (!state.dragging || !accepts(state.dragging)) return;
      event.preventDefault();
      event.stopPropagation();
    });
    target.addEventListener("drop", (event) => {
      const dragged = state.dragging;
      if (!dragged || !accepts(dragged)) return;
      event.preventDefault();
      event.stopPropagation();
      state.dragging = null;
      onDrop(dragged);
    });
  }

  function groupItem(group, index) {
    const item = document.createElement("li");
    item.className = "group";
    item.dataset.id = String(group.id);
    item.tabIndex = 0;
    item.setAttribute("aria-label", t("groupLabel", group.name));
    const head = element(item, "div", "group-head");
    // Only the grip drags: a draggable row would take the mouse from its fields.
    const grip = element(head, "span", "grip", "⠿");
    grip.title = t("dragToMove");
    const name = element(head, "input", "group-name-input");
    name.value = String(group.name);
    name.setAttribute("aria-label", t("groupNameLabel", group.id));
    const description = element(head, "input", "group-description-input");
    description.value = group.description == null ? "" : String(group.description);
    description.setAttribute("aria-label", t("groupDescriptionLabel", group.id));
    const shownLabel = element(head, "label", "group-shown");
    const shown = element(shownLabel, "input", "group-shown-input");
    shown.type = "checkbox";
    shown.checked = Boolean(group.shown);
    shownLabel.append(" " + t("groupShown"));
    button(head, t("save"), "save", () => saveGroup(
      { id: group.id, name: name.value, description: description.value, shown: shown.checked ? 1 : 0 }, "groupSaved"));
    moveControls(item, head, "group", group.id, (step, focus) => orderGroups(index, index + step, focus));
    button(head, t("delete"), "delete danger", () => removeGroup(group));
    const links = element(item, "ol", "group-links");
    links.replaceChildren(...group.links.map((id, i) => groupLinkItem(id, group, i)));
    draggable(grip, "group", group.id);
    dropTarget(item, () => true, (dragged) => {
      if (dragged.kind === "group") {
        const from = state.answers.groups.groups.findIndex((g) => g.id === dragged.id);
        orderGroups(from, index, null);
      } else if (!group.links.includes(dragged.id)) {
        placeLink(dragged.id, group.id, group.links.length);
      }
    });
    return item;
  }

  // Where a link may be moved: every other group, or out of its group.
  function moveToSelect(parent, linkId, group) {
    const select = element(parent, "select", "move-to");
    select.setAttribute("aria-label", t("moveToLabel", linkId));
    element(select, "option", "", t("moveTo")).value = "";
    for (const other of state.answers.groups.groups) {
      if (group && other.id === group.id) continue;
      element(select, "option", "", other.name).value = String(other.id);
    }
    if (group) element(select, "option", "", t("ungrouped")).value = "0";
    select.addEventListener("change", () => {
      if (select.value === "") return;
      const target = groupById(Number(select.value));
      placeLink(linkId, Number(select.value), target ? target.links.length : 0);
    });
  }

  function groupLinkItem(id, group, index) {
    const link = state.answers.groups.links.get(id);
    const item = document.createElement("li");
    item.className = "group-link";
    item.dataset.id = String(id);
    item.tabIndex = 0;
    element(item, "span", "name", link ? link.siteName : "");
    element(item, "span", "detail", link ? `#${id} · ${statusName(link.status)}` : `#${id}`);
    const actions = element(item, "span", "actions");
    if (group) {
      moveControls(item, actions, "group-link", id,
                   (step, focus) => orderGroupLinks(group, index, index + step, focus));
    }
    moveToSelect(actions, id, group);
    draggable(item, "group-link", id);
    // A link dropped on a link of a group takes its place there.
    dropTarget(item, (dragged) => group && dragged.kind === "group-link" && dragged.id !== id, (dragged) => {
      const from = group.links.indexOf(dragged.id);
      if (from >= 0) orderGroupLinks(group, from, index, null);
      else placeLink(dragged.id, group.id, index);
    });
    return item;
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
      state.answers.exported = { tags: answer.tags.length, links: answer.links.length };
      renderExport();
      return t("exportSaved");
    });
  }

  function renderExport() {
    const done = state.answers.exported;
    $("export-summary").textContent = done ? t("exportSummary", done.tags, done.links) : "";
  }

  // Signing in -----------------------------------------------------------------

  function renderAll() {
    renderWaiting();
    renderLinks();
    renderNotifications();
    renderTags();
    renderGroups();
    renderFeeds();
    renderExport();
  }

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
    await loadNotifications();
    await loadTags();
    showConsole(true);
  }

  function signIn(event) {
    event.preventDefault();
    sessionStorage.setItem(TOKEN_KEY, $("token").value);
    $("token").value = "";
    run(openConsole);
  }

  function pagerButtons(prev, next, move) {
    $(prev).addEventListener("click", () => move(-1));
    $(next).addEventListener("click", () => move(1));
  }

  function start() {
    state.language = chooseLanguage();
    applyTexts();
    $("language").addEventListener("click", switchLanguage);
    $("sign-in-form").addEventListener("submit", signIn);
    $("sign-out").addEventListener("click", () => signOut(true));
    $("edit-form").addEventListener("submit", saveEdit);
    $("edit-cancel").addEventListener("click", () => { $("edit-panel").hidden = true; });
    $("tag-add-form").addEventListener("submit", addTag);
    $("group-add-form").addEventListener("submit", addGroup);
    // A link dropped on the ungrouped links leaves its group.
    dropTarget($("ungrouped"), (dragged) => dragged.kind === "group-link", (dragged) => placeLink(dragged.id, 0, 0));
    $("export").addEventListener("click", exportData);
    pagerButtons("page-prev", "page-next", (step) => { state.page += step; run(loadLinks); });
    pagerButtons("notifications-prev", "notifications-next", (step) => {
      state.notificationsPage += step;
      run(loadNotifications);
    });
    $("notifications-refresh").addEventListener("click", () => run(loadNotifications));
    document.querySelectorAll("#status-tabs button").forEach((b) => {
      b.addEventListener("click", () => {
        state.status = Number(b.dataset.status);
        state.page = 1;
        run(loadLinks);
      });
    });
    document.querySelectorAll("#health-filter button").forEach((b) => {
      b.addEventListener("click", () => {
        state.outcome = b.dataset.outcome;
        state.page = 1;
        run(loadLinks);
      });
    });
    if (token()) run(openConsole);
  }

  start();
})();
