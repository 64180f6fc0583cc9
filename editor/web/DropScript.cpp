#include "editor/web/DropScript.h"

namespace tg
{
juce::String makeDropScript (const juce::var& entries, int x, int y)
{
    // The entries travel as JSON text inside a string literal and are parsed by the page,
    // so no file name can break out of the script.
    const auto json = juce::JSON::toString (entries, true);
    return "(async function () {\n"
           "  const entries = JSON.parse(" + juce::JSON::toString (juce::var (json)) + ");\n"
           "  const x = " + juce::String (x) + ", y = " + juce::String (y) + ";\n"
           R"JS(  const files = [];
  for (const e of entries) {
    try {
      const r = await fetch(e.url);
      if (!r.ok) continue;
      const blob = await r.blob();
      files.push(new File([blob], e.name, { type: e.type || blob.type, lastModified: e.lastModified }));
    } catch (err) { /* a file that cannot be read is left out */ }
  }
  if (files.length === 0) return;
  const dt = new DataTransfer();
  for (const f of files) dt.items.add(f);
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
