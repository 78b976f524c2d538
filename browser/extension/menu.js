// What the extension asks My Ambrel, shows in the right-click menu and hands over. Nothing
// here touches a browser interface, so Node's test runner checks it as it is.

// The host that browsers start for the extension (its manifest is installed with the
// program).
export const HOST = "net.corvane.myambrel";

// The entries' markers, as on the hand-over pages: none adds the picture to the list, "@"
// copies its address, "$" copies it between the "Prepend" and "Append" texts.
const MARKER_IDS = new Map([["", "ambrel-add"], ["@", "ambrel-copy"], ["$", "ambrel-custom"]]);

// The program takes web addresses; a picture without one (data:, blob:) gets no entry.
export const PICTURE_PATTERNS = ["http://*/*", "https://*/*"];
// The bytes a hand-over holds, marker included: a longer address would arrive cut, and a cut
// address leads nowhere.
export const HAND_OVER_MAX = 254;

export const ENTRIES_REQUEST = Object.freeze({ request: "entries" });

// The menu items for the host's answer to ENTRIES_REQUEST: [{id, title, marker}] in the
// host's order. Throws an Error saying why when the answer is an error or not an answer.
// Items the extension does not know (another marker, no title) are left out.
export function menuItems(answer) {
  if (answer === null || typeof answer !== "object") {
    throw new Error("no answer from My Ambrel");
  }
  if (typeof answer.error === "string") {
    throw new Error(answer.error);
  }
  if (!Array.isArray(answer.entries)) {
    throw new Error("unexpected answer from My Ambrel");
  }
  const items = [];
  for (const entry of answer.entries) {
    if (entry === null || typeof entry !== "object" || typeof entry.title !== "string" ||
        entry.title === "" || !MARKER_IDS.has(entry.marker)) {
      continue;
    }
    const id = MARKER_IDS.get(entry.marker);
    if (!items.some((item) => item.id === id)) {
      items.push({ id, title: entry.title, marker: entry.marker });
    }
  }
  return items;
}

// The title as a browser shows it. The entries' texts mark their access key with "&", as
// Firefox does; Chromium would show the "&" itself, so there it goes ("&&" is a plain "&").
export function menuTitle(title, accessKeys) {
  return accessKeys ? title : title.replace(/&(&?)/g, "$1");
}

// The marker of a menu item by its id, or null for an item that is not ours.
export function markerOf(menuItemId) {
  for (const [marker, id] of MARKER_IDS) {
    if (id === menuItemId) {
      return marker;
    }
  }
  return null;
}

// The hand-over request for a click on a picture, or null when the click is none of ours or
// the picture has no web address of one line. Throws an Error saying why for an address too
// long to hand over, which the person must be told of.
export function handOverRequest(marker, srcUrl) {
  if (!MARKER_IDS.has(marker) || typeof srcUrl !== "string" ||
      !/^https?:\/\/[^\r\n\0]+$/.test(srcUrl)) {
    return null;
  }
  const text = marker + srcUrl;
  const bytes = new TextEncoder().encode(text).length;
  if (bytes > HAND_OVER_MAX) {
    throw new Error(`This address is too long for My Ambrel: ${bytes} bytes, and a hand-over ` +
      `holds at most ${HAND_OVER_MAX}. Nothing was added or copied.`);
  }
  return { request: "handover", text };
}

// Throws an Error saying why unless the host's answer to a hand-over says it was taken.
export function checkHandOver(answer) {
  if (answer !== null && typeof answer === "object" && answer.ok === true) {
    return;
  }
  throw new Error(answer !== null && typeof answer === "object" && typeof answer.error === "string"
    ? answer.error : "unexpected answer from My Ambrel");
}

// How the browser says its host cannot be reached: no manifest of that name in the folders it
// reads (Chromium, Firefox), a manifest that does not name this extension, a program that
// does not start.
const HOST_FAILURES = [
  { pattern: /native messaging host not found|no such native application/i, kind: "missing" },
  { pattern: /native messaging host is forbidden/i, kind: "forbidden" },
  { pattern: /failed to start native messaging host|native host has exited/i, kind: "broken" },
];

// The notification for a failure: {title, message}, short enough for a browser's
// notification to show whole. extensionId names this extension where a manifest leaves it out.
export function failureNotice(error, extensionId) {
  const text = String(error?.message ?? error ?? "");
  const failure = HOST_FAILURES.find((f) => f.pattern.test(text));
  switch (failure?.kind) {
    case "missing":
      return {
        title: "My Ambrel: no browser host",
        message: `No ${HOST}.json where the browser looks: install My Ambrel ` +
          "(package or cmake --install), then restart the browser.",
      };
    case "forbidden":
      return {
        title: "My Ambrel: extension not allowed",
        message: `The host manifest ${HOST}.json does not name this extension ` +
          `(${extensionId}). Load the extension installed with My Ambrel.`,
      };
    case "broken":
      return {
        title: "My Ambrel: host did not start",
        message: `${HOST}.json names a program that does not run (${text}). ` +
          "Reinstall My Ambrel and restart the browser.",
      };
    default:
      return { title: "My Ambrel", message: text || "no answer from My Ambrel" };
  }
}
