// How a level's tile images are read: all of them before the level is built,
// or on worker threads while it already shows.
#pragma once

enum class TileLoading { WHOLE, IN_BACKGROUND };
