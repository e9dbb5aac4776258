/*
 * Holds bitmap copies together with the disk stamps of the files they came from. A later request
 * is served by blitting the copies, provided each file's stamp and each bitmap's size still match.
 */
#include "level/picture_cache.h"

#include <allegro.h>
#include <sys/stat.h>

PictureCache::Stamp PictureCache::stamp_of(const std::string& path) {
    Stamp s;
    struct stat st;
    // The default stamp compares unequal even to itself, so pictures kept for a missing file are
    // never handed out.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = static_cast<unsigned long long>(st.st_size);
    s.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

bool PictureCache::take(const std::vector<std::string>& files, BITMAP* const* out, int count) const {
    if (stamps_.size() != files.size() || int(copies_.size()) != count) return false;
    for (size_t i = 0; i < files.size(); ++i)
        if (!(stamp_of(files[i]) == stamps_[i])) return false;
    // Sizes are all checked before the first blit, so a refusal leaves `out` untouched.
    for (int i = 0; i < count; ++i) {
        BITMAP* from = copies_[size_t(i)];
        if (!out[i] || !from || out[i]->w != from->w || out[i]->h != from->h) return false;
    }
    for (int i = 0; i < count; ++i) blit(copies_[size_t(i)], out[i], 0, 0, 0, 0, out[i]->w, out[i]->h);
    return true;
}

void PictureCache::keep(const std::vector<std::string>& files, BITMAP* const* pictures, int count) {
    for (BITMAP* b : copies_)
        if (b) destroy_bitmap(b);
    copies_.clear();
    stamps_.clear();
    for (const std::string& f : files) stamps_.push_back(stamp_of(f));
    for (int i = 0; i < count; ++i) {
        BITMAP* p = pictures[i];
        // A null entry keeps the indexes aligned and makes take() refuse the set.
        BITMAP* c = p ? create_bitmap_ex(bitmap_color_depth(p), p->w, p->h) : nullptr;
        if (c) blit(p, c, 0, 0, 0, 0, p->w, p->h);
        copies_.push_back(c);
    }
}
