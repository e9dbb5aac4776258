#include "level/tile_images.h"

#include "base/functions.h"
#include "base/parallel.h"
#include "base/pngfile.h"
#include "base/resources.h"

#include <allegro.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr int TILE = 32;

// The mask colour where there is no picture.
void clear_to_mask(BITMAP* bmp, uint32_t mask) {
    for (int y = 0; y < TILE; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bmp->line[y]);
        std::fill(row, row + TILE, mask);
    }
}

}  // namespace

TileImageLoader::TileImageLoader(std::vector<std::string> paths, std::vector<BITMAP*> bitmaps, bool background)
    : paths_(std::move(paths)), bitmaps_(std::move(bitmaps)), mask_(mask_colour()) {
    const size_t n = std::min(paths_.size(), bitmaps_.size());
    paths_.resize(n);
    bitmaps_.resize(n);
    state_.reset(new std::atomic<unsigned char>[n]);
    for (size_t i = 0; i < n; ++i) state_[i].store(WAITING, std::memory_order_relaxed);
    failed_.assign(n, 0);
    remaining_.store(n, std::memory_order_release);
    // With no images wanted would be 0, and wanted - 1 would wrap to a huge count.
    if (n == 0) return;
    // One worker for each 16 images at most, as many as there are cores.
    const unsigned wanted = unsigned(std::min<size_t>(parallel_worker_count(), (n + 15) / 16));
    // The thread calling finish() fills the missing place: 40 images on four cores want 3 workers,
    // so 2 threads start.
    const unsigned threads = background ? std::max(wanted, 1u) : wanted - 1;
    for (unsigned k = 0; k < threads; ++k)
        workers_.emplace_back([this] { work(); });
}

TileImageLoader::~TileImageLoader() {
    // A worker ends after the image in hand; the joins keep the members alive until then.
    stop_.store(true);
    for (std::thread& t : workers_) t.join();
}

bool TileImageLoader::take(size_t i) {
    unsigned char expected = WAITING;
    return state_[i].compare_exchange_strong(expected, TAKEN, std::memory_order_acq_rel);
}

void TileImageLoader::decode(size_t i) {
    BITMAP* bmp = bitmaps_[i];
    if (bmp) {
        // A tile image is 32 x 32: any other picture is refused from its
        // header, so that a huge one costs no decoding. The set's files are
        // those its folder listing showed as plain files.
        uint32_t* rows[TILE];
        for (int y = 0; y < TILE; ++y) rows[y] = reinterpret_cast<uint32_t*>(bmp->line[y]);
        const bool ok = pngfile_decode_listed_rows(paths_[i], TILE, TILE, rows);
        if (!ok) clear_to_mask(bmp, mask_);
        failed_[i] = !ok;
    }
    state_[i].store(DONE, std::memory_order_release);
    remaining_.fetch_sub(1, std::memory_order_acq_rel);
    // Under the lock, so that a thread about to wait for this image either
    // sees it done or is woken.
    { std::lock_guard<std::mutex> hold(done_lock_); }
    done_.notify_all();
}

void TileImageLoader::work() {
    // An index that need() has already claimed is skipped.
    for (size_t i; !stop_.load(std::memory_order_relaxed) && (i = next_.fetch_add(1)) < paths_.size();)
        if (take(i)) decode(i);
}

void TileImageLoader::need(size_t i) {
    if (i >= paths_.size() || state_[i].load(std::memory_order_acquire) == DONE) return;
    if (take(i)) {
        decode(i);
        return;
    }
    std::unique_lock<std::mutex> hold(done_lock_);
    done_.wait(hold, [&] { return state_[i].load(std::memory_order_acquire) == DONE; });
}

void TileImageLoader::finish() {
    work();
    // work() returns once the indexes run out, though other threads may still be decoding; need()
    // waits for those.
    for (size_t i = 0; i < paths_.size(); ++i) need(i);
}

Notices TileImageLoader::report() const {
    size_t failed = 0, first_failed = 0;
    for (size_t i = 0; i < failed_.size(); ++i)
        if (failed_[i] && failed++ == 0) first_failed = i;
    // One note for the set, however many files are damaged.
    if (failed == 1) return {error_notice(paths_[first_failed], "Error loading a PNG image!")};
    if (failed > 1)
        return {error_notice(paths_[first_failed] + "\n\n" + std::to_string(failed) +
                                 " tile images of this level could not be loaded, this one first; they are drawn "
                                 "transparent.",
                             "Error loading a PNG image!")};
    return {};
}

Notices load_tile_images(const std::vector<std::string>& paths, const std::vector<BITMAP*>& bitmaps) {
    TileImageLoader loader(paths, bitmaps, false);
    loader.finish();
    return loader.report();
}
