// vantor-render --all: every level of the level table at once, in parallel
// processes of the renderer itself, with an index page.
#pragma once

#include <string>
#include <vector>

struct RenderAllOptions {
    std::string dir;                 // where the files go
    bool tmx = false;                // Tiled maps instead of PNG pictures
    std::vector<std::string> extra;  // options handed to each level's render (--layers, --scale)
};

// Writes DIR/NN Name.png (or .tmx) for every level of the table (NN its
// place in the table, 01 to 44), DIR/thumbnails/NN Name.png and
// DIR/index.html. Shows a progress bar on a terminal, a line per level
// otherwise; a level that fails is named and the others are still written.
// 0 when every level was written, 1 otherwise.
int render_all(const RenderAllOptions& options);
