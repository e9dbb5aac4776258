// Loading a tile set's images: the files are decoded on worker threads by
// the PNG module straight into their bitmaps; failures are noted on the
// thread that owns the set.
#pragma once

#include "base/notice.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct BITMAP;

// Decodes each file, one that the tile set's folder listing showed as a
// plain file, into the matching bitmap (32-bit, 32 x 32). A file that cannot
// be loaded, is something else by now, or holds a picture of another size
// (refused from its header, however large it claims to be), gives the mask
// colour and counts as unreadable. The workers start at once and take the
// files in order; an image wanted before a worker got to it is decoded by
// the thread that wants it.
class TileImageLoader {
public:
    // In the background there is at least one worker, also on one core, and
    // the level shows while they work. Otherwise the thread that calls
    // finish() takes part as one of the workers.
    TileImageLoader(std::vector<std::string> paths, std::vector<BITMAP*> bitmaps, bool background);
    // Stops the workers; images not decoded by then stay as they were.
    ~TileImageLoader();
    TileImageLoader(const TileImageLoader&) = delete;
    TileImageLoader& operator=(const TileImageLoader&) = delete;

    // Image i is in its bitmap when this returns.
    void need(size_t i);
    // Every image is in its bitmap when this returns; the calling thread helps.
    void finish();
    // True once every image is in its bitmap.
    bool finished() const { return remaining_.load(std::memory_order_acquire) == 0; }
    // After finish(), or once finished(): one note "Error loading a PNG
    // image!" for the files that could not be loaded, naming the first of
    // them and giving their count; none when all could.
    Notices report() const;

private:
    enum : unsigned char { WAITING, TAKEN, DONE };
    bool take(size_t i);
    void decode(size_t i);
    void work();

    std::vector<std::string> paths_;
    std::vector<BITMAP*> bitmaps_;
    std::unique_ptr<std::atomic<unsigned char>[]> state_;
    std::vector<char> failed_;  // written before the image's DONE
    uint32_t mask_;
    std::atomic<size_t> next_{0};
    std::atomic<size_t> remaining_;
    std::atomic<bool> stop_{false};
    std::mutex done_lock_;
    std::condition_variable done_;
    std::vector<std::thread> workers_;
};

// The whole set at once; returns the set's note, if any.
[[nodiscard]] Notices load_tile_images(const std::vector<std::string>& paths, const std::vector<BITMAP*>& bitmaps);
