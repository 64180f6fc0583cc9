/*
 * Builds the script the editor runs in its page to replay a desktop drop as a DOM drop. The
 * entries tree is encoded twice: first serialized to JSON on one line, then encoded again as a
 * JSON string literal that the page hands to JSON.parse. The script makes File and Blob subclasses
 * whose bytes are fetched from each file's url at the first read. It wraps the tree in entry
 * objects with file() and createReader(), attaches them to the DataTransfer items through
 * webkitGetAsEntry, and dispatches the three drag events at the element under the point.
 */
#include "editor/web/DropScript.h"

namespace tg
{
// The script is three concatenated pieces: a head holding the doubly encoded entries, a line
// declaring x and y, and a fixed raw-string body. Because x and y arrive as ints, only digits and
// a sign reach the script outside the string literal. For a file named a"b.wav, the first toString
// escapes its quote, and the second escapes that escape along with the quotes around it, so
// JSON.parse in the page gets back the exact name.
juce::String makeDropScript (const juce::var& entries, int x, int y)
{
    // The entries travel as JSON text inside a string literal and are parsed by the page,
    // so no file name can break out of the script.
    const auto json = juce::JSON::toString (entries, true);
    // fetchOnce keeps the promise from the first fetch, so a file that is read twice costs one
    // request. slice clamps the way Blob.slice does: for size 1000, slice(-100) gives from 900 and
    // span 100, and slice(200, 50) gives span 0; the part fetches the whole file and then cuts it.
    // readEntries hands out up to 100 children per call and then an empty batch, which ends a
    // page's read loop. A dropped folder gets a File with no url, so reading it rejects. Where
    // dt.items returns new objects on each access, the patched array is pinned onto dt.
    return "(function () {\n"
           "  const entries = JSON.parse(" + juce::JSON::toString (juce::var (json)) + ");\n"
           "  const x = " + juce::String (x) + ", y = " + juce::String (y) + ";\n"
           R"JS(  if (entries.length === 0) return;
  const unreadable = () => new DOMException('The file could not be read.', 'NotReadableError');
  // A file's address works once, so its bytes are fetched at the first read and kept.
  const fetchOnce = (url) => {
    let got = null;
    return () => (got = got || (url ? fetch(url).catch(() => { throw unreadable(); })
                                        .then((r) => { if (!r.ok) throw unreadable(); return r.blob(); })
                                    : Promise.reject(unreadable())));
  };
  const loadOf = new WeakMap(), sizeOf = new WeakMap();
  const lazy = {
    size: { get() { return sizeOf.get(this); } },
    arrayBuffer: { value() { return loadOf.get(this)().then((b) => b.arrayBuffer()); } },
    bytes: { value() { return loadOf.get(this)().then((b) => b.arrayBuffer()).then((a) => new Uint8Array(a)); } },
    text: { value() { return loadOf.get(this)().then((b) => b.text()); } },
    stream: { value() {
      const load = loadOf.get(this);
      let reader = null;
      return new ReadableStream({ async pull(c) {
        try {
          reader = reader || (await load()).stream().getReader();
          const { done, value } = await reader.read();
          if (done) c.close(); else c.enqueue(value);
        } catch (e) { c.error(e); }
      } });
    } },
    slice: { value(start, end, contentType) {
      const size = sizeOf.get(this), load = loadOf.get(this);
      const at = (v, d) => { if (v === undefined) return d; const n = Math.trunc(Number(v)) || 0; return n < 0 ? Math.max(size + n, 0) : Math.min(n, size); };
      const from = at(start, 0), span = Math.max(at(end, size) - from, 0);
      const part = new DroppedBlob([], { type: contentType === undefined ? '' : String(contentType) });
      sizeOf.set(part, span);
      loadOf.set(part, () => load().then((b) => b.slice(from, from + span, contentType)));
      return part;
    } },
  };
  // Files that read their bytes only when asked, as files from a disk do: a dropped folder
  // can hold gigabytes the page never reads. They answer every reading method of a Blob;
  // FileReader and copies into other blobs would see no bytes, and the page uses neither.
  class DroppedFile extends File {}
  class DroppedBlob extends Blob {}
  Object.defineProperties(DroppedFile.prototype, lazy);
  Object.defineProperties(DroppedBlob.prototype, lazy);
  const fileOf = (node) => {
    const f = new DroppedFile([], node.name, { type: node.type || '', lastModified: node.lastModified });
    sizeOf.set(f, node.size || 0);
    loadOf.set(f, fetchOnce(node.url));
    return f;
  };

  // Entries the page can walk as it walks a folder dropped in a browser.
  const later = (fn, value) => { if (typeof fn === 'function') setTimeout(() => fn(value), 0); };
  const entryOf = (node, parentPath, file) => {
    const entry = { name: node.name, fullPath: parentPath + '/' + node.name, isFile: !node.folder, isDirectory: !!node.folder };
    if (!node.folder) {
      entry.file = (ok) => later(ok, file || (file = fileOf(node)));
      return entry;
    }
    let children = null;
    entry.createReader = () => {
      let next = 0;
      return { readEntries(ok) {
        children = children || node.children.map((c) => entryOf(c, entry.fullPath));
        const batch = children.slice(next, next + 100);
        next += batch.length;
        later(ok, batch);
      } };
    };
    return entry;
  };

  const dt = new DataTransfer();
  const dropped = entries.map((node) => {
    const file = fileOf(node.folder ? { name: node.name, lastModified: node.lastModified } : node);
    dt.items.add(file);
    return entryOf(node, '', file);
  });
  const items = Array.from(dt.items);
  items.forEach((item, i) => Object.defineProperty(item, 'webkitGetAsEntry', { value: () => dropped[i], configurable: true }));
  if (dt.items[0] !== items[0]) Object.defineProperty(dt, 'items', { value: items });

  const target = document.elementFromPoint(x, y) || document.body || document.documentElement;
  const make = (type) => {
    const init = { bubbles: true, cancelable: true, composed: true, clientX: x, clientY: y, dataTransfer: dt };
    let ev;
    try { ev = new DragEvent(type, init); } catch (err) { ev = new Event(type, init); }
    if (ev.dataTransfer !== dt) Object.defineProperty(ev, 'dataTransfer', { value: dt });
    return ev;
  };
  target.dispatchEvent(make('dragenter'));
  target.dispatchEvent(make('dragover'));
  target.dispatchEvent(make('drop'));
})();
)JS";
}
} // namespace tg
