// The right-click menu on pictures: one entry for each option ticked in My Ambrel's general
// settings, asked of the program whenever the browser may have been away from it.
import {
  ENTRIES_REQUEST, HOST, PICTURE_PATTERNS, checkHandOver, failureNotice, handOverRequest,
  markerOf, menuItems, menuTitle,
} from "./menu.js";

const api = globalThis.browser ?? globalThis.chrome;
// Firefox reads "&" in a menu title as its access key mark.
const accessKeys = typeof globalThis.browser?.runtime?.getBrowserInfo === "function";

let shown = null;  // the titles in the menu, to rebuild it only when they change
let pending = Promise.resolve();

function notify(error) {
  console.warn("My Ambrel:", error?.message ?? error);
  const { title, message } = failureNotice(error, api.runtime.id);
  return api.notifications.create({
    type: "basic", iconUrl: api.runtime.getURL("icon-128.png"), title, message,
  }).catch((failure) => console.warn("My Ambrel:", failure?.message ?? failure));
}

// A menu that cannot be had is told once, not at every refresh: the browser may end this
// worker between refreshes, so what was told is kept in the session's storage.
async function menuFailed(error) {
  const { message } = failureNotice(error, api.runtime.id);
  const told = await api.storage.session.get("told").catch(() => ({}));
  if (told.told !== message) {
    await api.storage.session.set({ told: message }).catch(() => {});
    await notify(error);
  }
}

async function rebuild() {
  let items = [];
  try {
    items = menuItems(await api.runtime.sendNativeMessage(HOST, ENTRIES_REQUEST));
    await api.storage.session.remove("told").catch(() => {});
  } catch (error) {
    await menuFailed(error);
  }
  const titles = JSON.stringify(items);
  if (titles === shown) {
    return false;
  }
  await api.contextMenus.removeAll();
  for (const item of items) {
    api.contextMenus.create({
      id: item.id,
      title: menuTitle(item.title, accessKeys),
      contexts: ["image"],
      targetUrlPatterns: PICTURE_PATTERNS,
    });
  }
  shown = titles;
  return true;
}

// One rebuild at a time: two overlapping ones would create the same ids twice.
function refresh() {
  pending = pending.then(rebuild, rebuild);
  return pending;
}

api.runtime.onInstalled.addListener(refresh);
api.runtime.onStartup.addListener(refresh);
// Coming back from My Ambrel's settings is coming back to a browser window, but Chromium on
// X11 says so only when another of its own windows had the focus: returning from another
// program's window tells nothing. So the menu also follows a switch of tab, a page loaded,
// and at the latest the half-minute timer (the shortest Chromium keeps).
api.windows.onFocusChanged.addListener((windowId) => {
  if (windowId !== api.windows.WINDOW_ID_NONE) {
    refresh();
  }
});
api.tabs.onActivated.addListener(refresh);
api.tabs.onUpdated.addListener((tabId, change) => {
  if (change.status === "complete") {
    refresh();
  }
});
api.alarms.create("refresh", { periodInMinutes: 0.5 });
api.alarms.onAlarm.addListener(refresh);
// Firefox tells when the menu opens and lets it change while shown.
const menus = api.menus ?? api.contextMenus;
menus.onShown?.addListener(async () => {
  if (await refresh()) {
    menus.refresh();
  }
});

// Every click that hands nothing over says why.
api.contextMenus.onClicked.addListener(async (info) => {
  const marker = markerOf(info.menuItemId);
  if (marker === null) {
    return;
  }
  try {
    const request = handOverRequest(marker, info.srcUrl);
    if (request !== null) {
      checkHandOver(await api.runtime.sendNativeMessage(HOST, request));
    }
  } catch (error) {
    await notify(error);
  }
});

refresh();
