// Brindlet's widget: custom elements that show the blog's links and its
// application form on any page. One file, no dependency. Every stored value
// reaches the page as text, and only http and https addresses become links.
//
//   <brindlet-links server="https://api.blog.example" group="friends" random="12">
//   <brindlet-apply server="https://api.blog.example" ask-email>
//   <brindlet-posts server="https://api.blog.example" size="20">
//
// A theme styles them through the custom properties --brindlet-* and the
// parts named in `part` attributes (::part(item), ::part(avatar), …).
"use strict";

(() => {
  const ROUTES = {
    links: "/api/public/links",
    randomLinks: "/api/public/links/random",
    application: "/api/friendship/application/",
    posts: "/api/public/posts",
  };
  const RANDOM_MAX = 100;  // the most links the random route gives
  const POSTS_MAX = 100;   // the most posts the posts route gives at once
  const POSTS_SIZE = 20;   // ... and when not asked for a number
  const NAME_MAX = 255;    // what the server's columns hold, in characters
  const LINK_MAX = 1024;

  // Words ------------------------------------------------------------------
  // "{0}" stands for the value put in.

  const TEXTS = {
    en: {
      loading: "Loading…",
      loadFailed: "The links could not be loaded.",
      noLinks: "No links yet.",
      otherLinks: "More links",
      siteName: "Site name",
      siteLink: "Site address",
      imgLink: "Avatar address",
      intro: "Introduction",
      email: "Your e-mail address",
      optional: " (optional)",
      emailNote: "Only to tell you the owner's answer.",
      apply: "Apply",
      sending: "Sending…",
      applied: "Thank you! Your application is stored and waits for the owner's approval.",
      refused: "The application was refused: the site's name and address are needed, " +
        "every address must be an http or https one, and an e-mail address must be valid.",
      duplicate: "This site has applied already: there is no need to apply again.",
      tooMany: "Too many applications just now: please try again in {0}.",
      tooManyLater: "Too many applications just now: please try again later.",
      busy: "The server is busy: please try again in {0}.",
      busyLater: "The server is busy: please try again later.",
      tooLong: "The application is too long.",
      serverFailed: "The server could not store the application: please try again later.",
      unreachable: "The server could not be reached: please try again later.",
      otherAnswer: "The server answered: {0}",
      seconds: ["{0} second", "{0} seconds"],
      minutes: ["{0} minute", "{0} minutes"],
      hours: ["{0} hour", "{0} hours"],
      postsLoading: "Loading…",
      postsLoadFailed: "The posts could not be loaded.",
      noPosts: "No posts yet.",
    },
    zh: {
      loading: "加载中…",
      loadFailed: "友链加载失败。",
      noLinks: "还没有友链。",
      otherLinks: "更多友链",
      siteName: "网站名称",
      siteLink: "网站地址",
      imgLink: "头像地址",
      intro: "简介",
      email: "你的邮箱",
      optional: "（选填）",
      emailNote: "仅用于告诉你站长的答复。",
      apply: "申请",
      sending: "提交中…",
      applied: "谢谢！申请已收到，等待站长审核。",
      refused: "申请未被接受：网站名称和地址必填，地址须以 http 或 https 开头，邮箱须有效。",
      duplicate: "这个网站已经申请过了，无需再次申请。",
      tooMany: "申请过于频繁，请 {0}后再试。",
      tooManyLater: "申请过于频繁，请稍后再试。",
      busy: "服务器繁忙，请 {0}后再试。",
      busyLater: "服务器繁忙，请稍后再试。",
      tooLong: "申请内容过长。",
      serverFailed: "服务器未能保存申请，请稍后再试。",
      unreachable: "无法连接服务器，请稍后再试。",
      otherAnswer: "服务器答复：{0}",
      seconds: ["{0} 秒", "{0} 秒"],
      minutes: ["{0} 分钟", "{0} 分钟"],
      hours: ["{0} 小时", "{0} 小时"],
      postsLoading: "加载中…",
      postsLoadFailed: "文章加载失败。",
      noPosts: "还没有文章。",
    },
  };

  // The page's language where the element stands: Chinese or English.
  function languageOf(element) {
    const tag = element.closest("[lang]")?.lang || navigator.language || "en";
    return tag.toLowerCase().startsWith("zh") ? "zh" : "en";
  }

  function say(text, ...values) {
    return text.replace(/\{(\d)\}/g, (_, i) => String(values[Number(i)]));
  }

  function plural(forms, n) {
    return say(forms[n === 1 ? 0 : 1], n);
  }

  // A Retry-After value (seconds or an HTTP date) as a wait in words; null
  // when there is none the page can read.
  function waitInWords(texts, retryAfter) {
    if (retryAfter == null || retryAfter === "") return null;
    let seconds = /^\d+$/.test(retryAfter) ? Number(retryAfter) : (Date.parse(retryAfter) - Date.now()) / 1000;
    if (!Number.isFinite(seconds)) return null;
    seconds = Math.max(1, Math.ceil(seconds));
    if (seconds < 60) return plural(texts.seconds, seconds);
    const minutes = Math.ceil(seconds / 60);
    if (minutes < 60) return plural(texts.minutes, minutes);
    return plural(texts.hours, Math.max(1, Math.round(seconds / 3600)));
  }

  // Addresses ----------------------------------------------------------------

  // Text before a ":" that comes before any "/", "?" or "#" is a scheme,
  // unless it holds a "." (a host with its port), as the server reads it.
  const SCHEME = /^([^/?#:]*):/;

  // The address a stored link may be shown under, or null: http and https
  // only; a link without a scheme is taken as https. With `base`, a path
  // ("/…") is the server's own.
  function safeAddress(text, base) {
    const link = String(text ?? "").trim();
    if (!link) return null;
    const scheme = SCHEME.exec(link);
    let absolute = link;
    let against;
    if (scheme && !scheme[1].includes(".")) {
      if (!/^https?$/i.test(scheme[1])) return null;
    } else if (link.startsWith("//")) {
      absolute = "https:" + link;
    } else if (link.startsWith("/")) {
      if (!base) return null;
      against = base;
    } else {
      absolute = "https://" + link;
    }
    try {
      const url = new URL(absolute, against);
      return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
    } catch {
      return null;
    }
  }

  // The address of a route of the element's server (its `server` attribute,
  // else the page's own origin), with `params` where they are not null.
  function routeAddress(element, route, params = {}) {
    const server = (element.getAttribute("server") || "").trim().replace(/\/+$/, "");
    const url = new URL(server + route, document.baseURI);
    for (const [name, value] of Object.entries(params)) {
      if (value != null) url.searchParams.set(name, value);
    }
    return url;
  }

  // Fetching -------------------------------------------------------------------
  // Public data: no credentials go with any request.

  async function getJson(url, signal) {
    const response = await fetch(url, {credentials: "omit", mode: "cors", signal});
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    return response.json();
  }

  // The answer to a JSON POST: its status, its Retry-After and its body (null
  // when it is not JSON); a network failure throws.
  async function postJson(url, body) {
    const response = await fetch(url, {
      method: "POST", credentials: "omit", mode: "cors",
      headers: {"Content-Type": "application/json"}, body: JSON.stringify(body),
    });
    const json = await response.json().catch(() => null);
    return {status: response.status, retryAfter: response.headers.get("Retry-After"), body: json};
  }

  // Building nodes ---------------------------------------------------------------

  // An element with its parts and, when given, its text: stored values enter
  // the page only this way, as text.
  function node(tag, part, text) {
    const el = document.createElement(tag);
    if (part) el.setAttribute("part", part);
    if (text != null) el.textContent = String(text);
    return el;
  }

  // An anchor to `href` when it is an http or https address, opening in a
  // new tab; else an element `tag` with the same parts and text.
  function linkOrText(href, tag, part, text) {
    const el = node(href ? "a" : tag, part, text);
    if (href) {
      el.href = href;
      el.target = "_blank";
      el.rel = "noopener";
    }
    return el;
  }

  // Up to two letters of a site's name: the first of each of its first two words.
  function initialsOf(name) {
    const letters = [];
    for (const word of String(name ?? "").trim().split(/\s+/)) {
      const first = word.match(/[\p{L}\p{N}]/u);
      if (first) letters.push(first[0].toLocaleUpperCase());
      if (letters.length === 2) break;
    }
    return letters.join("") || "?";
  }

  // A hue of the name's own, so that initials side by side differ.
  function hueOf(name) {
    let hash = 0;
    for (const ch of String(name ?? "")) hash = (hash * 31 + ch.codePointAt(0)) >>> 0;
    return hash % 360;
  }

  const BASE_STYLE = `
    :host {
      display: block;
      font: var(--brindlet-font, inherit);
      color: var(--brindlet-text, inherit);
      --_accent: var(--brindlet-accent, #2f6fdf);
      --_muted: var(--brindlet-muted, #6b7280);
      --_border: var(--brindlet-border, rgba(127, 127, 127, 0.25));
      --_radius: var(--brindlet-radius, 10px);
      --_gap: var(--brindlet-gap, 12px);
    }
    :host([hidden]) { display: none; }
    [part~="status"] { color: var(--_muted); margin: 0; }
    [part~="initials"] {
      display: grid; place-items: center; font-weight: 600; color: #fff;
      background: var(--brindlet-initials-background, hsl(var(--_hue, 210) 45% 48%));
    }
  `;

  // The base of every element: a shadow root with its style, its texts in
  // the page's language, drawn again when an observed attribute changes.
  class BrindletElement extends HTMLElement {
    constructor(style) {
      super();
      this.drawQueued = false;
      this.attachShadow({mode: "open"});
      const css = BASE_STYLE + style;
      if ("adoptedStyleSheets" in ShadowRoot.prototype && "replaceSync" in CSSStyleSheet.prototype) {
        const sheet = new CSSStyleSheet();
        sheet.replaceSync(css);
        this.shadowRoot.adoptedStyleSheets = [sheet];
      } else {
        this.shadowRoot.appendChild(node("style", null, css));
      }
    }

    get texts() {
      return TEXTS[languageOf(this)];
    }

    connectedCallback() {
      this.redraw();
    }

    attributeChangedCallback() {
      this.redraw();
    }

    // One drawing for the attributes set together (an upgrade sets each).
    redraw() {
      if (this.drawQueued) return;
      this.drawQueued = true;
      queueMicrotask(() => {
        this.drawQueued = false;
        if (this.isConnected) this.draw();
      });
    }

    // Everything in the shadow root but its style, replaced by `nodes`.
    show(...nodes) {
      for (const child of [...this.shadowRoot.childNodes]) {
        if (child.localName !== "style") child.remove();
      }
      this.shadowRoot.append(...nodes);
    }
  }

  // An element that shows what it reads from the server: its status while it
  // loads, then what `render` makes of `read`'s answer, or its failure. A
  // newer drawing cancels the one still loading.
  class LoadingElement extends BrindletElement {
    constructor(style, loadingText, failedText) {
      super(style);
      this.loading = null;
      this.loadingText = loadingText;
      this.failedText = failedText;
    }

    disconnectedCallback() {
      this.loading?.abort();
    }

    async draw() {
      this.loading?.abort();
      const loading = new AbortController();
      this.loading = loading;
      const texts = this.texts;
      this.show(node("p", "status", texts[this.loadingText]));
      try {
        const answer = await this.read(loading.signal);
        if (loading.signal.aborted) return;
        this.render(answer, texts);
      } catch {
        if (!loading.signal.aborted) this.show(node("p", "status error", texts[this.failedText]));
      }
    }
  }

  // The links ----------------------------------------------------------------

  const LINKS_STYLE = `
    [part~="group"] + [part~="group"] { margin-top: calc(var(--_gap) * 2); }
    [part~="group-name"] { font-size: 1.15em; margin: 0 0 4px; }
    [part~="group-description"] { color: var(--_muted); margin: 0 0 var(--_gap); }
    [part~="list"] {
      list-style: none; margin: 0; padding: 0; display: grid; gap: var(--_gap);
      grid-template-columns: repeat(auto-fill, minmax(var(--brindlet-item-width, 220px), 1fr));
    }
    [part~="item"] {
      display: flex; align-items: center; gap: 10px; padding: 10px; min-width: 0;
      border: 1px solid var(--_border); border-radius: var(--_radius);
      background: var(--brindlet-item-background, transparent);
      color: inherit; text-decoration: none; height: 100%; box-sizing: border-box;
    }
    a[part~="item"]:hover, a[part~="item"]:focus-visible { border-color: var(--_accent); }
    [part~="avatar"] {
      flex: none; width: var(--brindlet-avatar-size, 48px); height: var(--brindlet-avatar-size, 48px);
      border-radius: var(--brindlet-avatar-radius, 50%); object-fit: cover;
    }
    [part~="text"] { display: flex; flex-direction: column; min-width: 0; }
    [part~="name"] { font-weight: 600; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
    [part~="intro"], [part~="address"] {
      color: var(--_muted); font-size: 0.875em; overflow: hidden; text-overflow: ellipsis;
      display: -webkit-box; -webkit-line-clamp: 2; -webkit-box-orient: vertical;
    }
    [part~="address"] { word-break: break-all; }
  `;

  function initialsNode(name) {
    const el = node("span", "avatar initials", initialsOf(name));
    el.setAttribute("aria-hidden", "true");
    el.style.setProperty("--_hue", String(hueOf(name)));
    return el;
  }

  // The avatar, loaded when it comes near the view; the initials when there
  // is none or it fails.
  function avatarNode(link, server) {
    const address = safeAddress(link.avatar, server);
    if (!address) return initialsNode(link.siteName);
    const img = node("img", "avatar");
    img.alt = "";
    img.loading = "lazy";
    img.decoding = "async";
    img.addEventListener("error", () => img.replaceWith(initialsNode(link.siteName)), {once: true});
    img.src = address;
    return img;
  }

  // One link: an anchor when its address is http or https, else text only,
  // its address shown as it is stored.
  function linkNode(link, server) {
    const href = safeAddress(link.link);
    const item = linkOrText(href, "div", href ? "item" : "item unlinked");
    const text = node("span", "text");
    text.append(node("span", "name", link.siteName));
    if (!href && link.link) text.append(node("span", "address", link.link));
    if (link.intro) text.append(node("span", "intro", link.intro));
    item.append(avatarNode(link, server), text);
    const li = node("li", "list-item");
    li.append(item);
    return li;
  }

  function groupNode(group, heading, server) {
    const section = node("section", "group");
    if (heading) section.append(node("h3", "group-name", heading));
    if (group.description) section.append(node("p", "group-description", group.description));
    const list = node("ul", "list");
    list.append(...group.links.map((link) => linkNode(link, server)));
    section.append(list);
    return section;
  }

  // <brindlet-links server group random>: the shown links in their groups,
  // or `random` of them (1 to 100) chosen by the server.
  class BrindletLinks extends LoadingElement {
    static get observedAttributes() {
      return ["server", "group", "random"];
    }

    constructor() {
      super(LINKS_STYLE, "loading", "loadFailed");
    }

    async read(signal) {
      const group = this.getAttribute("group");
      const random = Number.parseInt(this.getAttribute("random") ?? "", 10);
      if (Number.isNaN(random)) {
        return (await getJson(routeAddress(this, ROUTES.links, {group}), signal)).groups;
      }
      const n = Math.min(RANDOM_MAX, Math.max(1, random));
      const answer = await getJson(routeAddress(this, ROUTES.randomLinks, {n, group}), signal);
      return [{name: "", description: "", links: answer.links}];
    }

    render(groups, texts) {
      const shown = groups.filter((group) => group.links.length > 0);
      if (shown.length === 0) return this.show(node("p", "status", texts.noLinks));
      const server = routeAddress(this, "/").href;
      // The ungrouped links come last, under a heading of their own only
      // when named groups stand before them.
      this.show(...shown.map((group) =>
        groupNode(group, group.name || (shown.length > 1 ? texts.otherLinks : ""), server)));
    }
  }

  // The application form -----------------------------------------------------

  const APPLY_STYLE = `
    [part~="form"] { display: grid; gap: var(--_gap); max-width: var(--brindlet-form-width, 32rem); }
    [part~="field"] { display: grid; gap: 4px; }
    [part~="label"] { font-weight: 600; }
    [part~="optional"], [part~="note"] { color: var(--_muted); font-weight: normal; font-size: 0.875em; }
    [part~="input"] {
      font: inherit; color: inherit; padding: 8px 10px; box-sizing: border-box; width: 100%;
      border: 1px solid var(--_border); border-radius: calc(var(--_radius) / 2);
      background: var(--brindlet-input-background, transparent);
    }
    textarea[part~="input"] { min-height: 5em; resize: vertical; }
    [part~="input"]:focus { outline: 2px solid var(--_accent); outline-offset: 1px; }
    [part~="button"] {
      justify-self: start; font: inherit; padding: 8px 20px; cursor: pointer; border: 0;
      border-radius: calc(var(--_radius) / 2); background: var(--_accent); color: var(--brindlet-button-text, #fff);
    }
    [part~="button"]:disabled { opacity: 0.6; cursor: default; }
    [part~="message"] { margin: 0; min-height: 1.5em; }
    [part~="message"][data-outcome="ok"] { color: var(--brindlet-ok, #15803d); }
    [part~="message"][data-outcome="refused"] { color: var(--brindlet-error, #b91c1c); }
  `;

  // The server's answer to an application, in words: [outcome, text].
  function answerInWords(texts, answer) {
    const {status, retryAfter, body} = answer;
    const code = body?.header?.code ?? body?.code;
    if (status === 429 || code === 429) {
      const wait = waitInWords(texts, retryAfter);
      return ["refused", wait ? say(texts.tooMany, wait) : texts.tooManyLater];
    }
    if (status === 503) {
      const wait = waitInWords(texts, retryAfter);
      return ["refused", wait ? say(texts.busy, wait) : texts.busyLater];
    }
    if (status === 413) return ["refused", texts.tooLong];
    if (status === 200 && body?.header?.code === 200) return ["ok", texts.applied];
    if (code === 400) return ["refused", texts.refused];
    if (code === 409) return ["refused", texts.duplicate];
    if (code === 500 || status >= 500) return ["refused", texts.serverFailed];
    const said = typeof body?.msg === "string" ? body.msg : `HTTP ${status}`;
    return ["refused", say(texts.otherAnswer, said)];
  }

  // The form's fields: [name sent, label key, kind, required, most characters].
  const FIELDS = [
    ["siteName", "siteName", "text", true, NAME_MAX],
    ["siteLink", "siteLink", "url", true, LINK_MAX],
    ["imgLink", "imgLink", "url", false, LINK_MAX],
    ["intro", "intro", "textarea", false, null],
  ];
  const EMAIL_FIELD = ["email", "email", "email", false, NAME_MAX];

  function tell(message, outcome, text) {
    message.dataset.outcome = outcome;
    message.textContent = text;
  }

  // Ids are the shadow root's own, so the field's name serves.
  function fieldNode(texts, [name, label, kind, required, max]) {
    const field = node("div", "field");
    const caption = node("label", "label", texts[label]);
    caption.htmlFor = name;
    if (!required) caption.append(node("span", "optional", texts.optional));
    const input = node(kind === "textarea" ? "textarea" : "input", "input");
    input.id = name;
    input.name = name;
    if (kind === "email") input.type = "email";
    if (kind === "url") {
      // Typed as text: an address without its scheme is welcome too.
      input.type = "text";
      input.inputMode = "url";
      input.spellcheck = false;
    } else if (kind === "text") {
      input.type = "text";
    }
    input.required = required;
    if (max) input.maxLength = max;
    field.append(caption, input);
    return field;
  }

  // <brindlet-apply server ask-email>: the application form; the address
  // is asked for only with `ask-email`.
  class BrindletApply extends BrindletElement {
    static get observedAttributes() {
      return ["server", "ask-email"];
    }

    constructor() {
      super(APPLY_STYLE);
    }

    draw() {
      const texts = this.texts;
      const form = node("form", "form");
      const fields = this.hasAttribute("ask-email") ? [...FIELDS, EMAIL_FIELD] : FIELDS;
      for (const field of fields) form.append(fieldNode(texts, field));
      if (this.hasAttribute("ask-email")) form.lastChild.append(node("span", "note", texts.emailNote));
      const button = node("button", "button", texts.apply);
      button.type = "submit";
      const message = node("p", "message");
      message.setAttribute("role", "status");
      message.setAttribute("aria-live", "polite");
      form.append(button, message);
      form.addEventListener("submit", (event) => {
        event.preventDefault();
        this.send(form, button, message, texts);
      });
      this.show(form);
    }

    async send(form, button, message, texts) {
      const application = {};
      for (const input of form.querySelectorAll("[name]")) application[input.name] = input.value.trim();
      button.disabled = true;
      tell(message, "", texts.sending);
      try {
        const [outcome, text] = answerInWords(texts, await postJson(routeAddress(this, ROUTES.application),
                                                                    application));
        if (outcome === "ok") form.reset();
        tell(message, outcome, text);
      } catch {
        tell(message, "refused", texts.unreachable);
      } finally {
        button.disabled = false;
      }
    }
  }

  // Friends' posts -------------------------------------------------------------

  const POSTS_STYLE = `
    [part~="posts"] { list-style: none; margin: 0; padding: 0; display: grid; gap: var(--_gap); }
    [part~="post"] {
      display: grid; gap: 4px; padding: 10px; border: 1px solid var(--_border); border-radius: var(--_radius);
      background: var(--brindlet-item-background, transparent);
    }
    [part~="post-title"] { font-weight: 600; color: inherit; text-decoration: none; overflow-wrap: anywhere; }
    a[part~="post-title"]:hover, a[part~="post-title"]:focus-visible { color: var(--_accent); }
    [part~="post-summary"] { color: var(--_muted); font-size: 0.875em; margin: 0; overflow-wrap: anywhere; }
    [part~="post-meta"] { display: flex; align-items: center; gap: 8px; color: var(--_muted); font-size: 0.875em; }
    [part~="post-meta"] [part~="avatar"] {
      width: var(--brindlet-post-avatar-size, 24px); height: var(--brindlet-post-avatar-size, 24px);
      border-radius: var(--brindlet-avatar-radius, 50%); object-fit: cover; flex: none; font-size: 0.6em;
    }
    [part~="author"] { color: inherit; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
  `;

  // A post's day in the page's language; nothing for a time that is no time.
  function dayOf(time, language) {
    const moment = new Date(time);
    if (!time || Number.isNaN(moment.getTime())) return null;
    return new Intl.DateTimeFormat(language === "zh" ? "zh-CN" : "en", {dateStyle: "medium"}).format(moment);
  }

  // One post: its title (a link when its address is http or https), the
  // site it comes from, its day and its summary, all as text.
  function postNode(post, server, language) {
    const li = node("li", "post");
    const href = safeAddress(post.url);
    const title = linkOrText(href, "span", "post-title", post.title || post.url);
    const meta = node("div", "post-meta");
    const site = post.link ?? {};
    const author = linkOrText(safeAddress(site.link), "span", "author", site.siteName);
    meta.append(avatarNode(site, server), author);
    const day = dayOf(post.publishedAt, language);
    if (day) {
      const time = node("time", "post-date", day);
      time.dateTime = post.publishedAt;
      meta.append(time);
    }
    li.append(title, meta);
    if (post.summary) li.append(node("p", "post-summary", post.summary));
    return li;
  }

  // <brindlet-posts server size link>: the newest posts of the shown links
  // (`size` of them, 1 to 100; `link`: one link's only).
  class BrindletPosts extends LoadingElement {
    static get observedAttributes() {
      return ["server", "size", "link"];
    }

    constructor() {
      super(POSTS_STYLE, "postsLoading", "postsLoadFailed");
    }

    async read(signal) {
      const size = Number.parseInt(this.getAttribute("size") ?? "", 10);
      const params = {
        size: Number.isNaN(size) ? POSTS_SIZE : Math.min(POSTS_MAX, Math.max(1, size)),
        link: this.getAttribute("link"),
      };
      return (await getJson(routeAddress(this, ROUTES.posts, params), signal)).posts;
    }

    render(posts, texts) {
      if (posts.length === 0) return this.show(node("p", "status", texts.noPosts));
      const server = routeAddress(this, "/").href;
      const language = languageOf(this);
      const list = node("ul", "posts");
      list.append(...posts.map((post) => postNode(post, server, language)));
      this.show(list);
    }
  }

  // Each element once, should the page load this file twice.
  for (const [name, element] of [["brindlet-links", BrindletLinks], ["brindlet-apply", BrindletApply],
    ["brindlet-posts", BrindletPosts]]) {
    if (!customElements.get(name)) customElements.define(name, element);
  }
})();
