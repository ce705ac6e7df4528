// The browser page's backend: the video memory drawn into the page's
// canvas, keys from the page's key events, the clock from the browser,
// text-mode output into the page's console box.
#pragma once

// Installs the backend for the viewer: keys come from the page, and the
// waits yield to the browser until a key or the next poll is due.
void web_use_viewer_backend();

// Installs the backend for a tool run inside the page (the index
// builder): no key ever comes, so nothing waits; console output goes to
// the page as for the viewer.
void web_use_tool_backend();
