// The Go to Level dialog's thumbnails: made in the background by the
// renderer (vantor-render --thumbnails, beside the engine's program) into
// the run folder's cache, once per import and again for a level file that
// changed.
#pragma once

// Starts the renderer when a thumbnail is missing or older than its level
// file and no renderer started here still runs. Engine thread.
void update_level_thumbnails();

// Waits for a renderer started here to end (before the program ends, so that
// it leaves no half-made work behind its folder).
void finish_level_thumbnails();
