// Pictures that every level entry cuts from the same files (the banana
// frames, the physics images): cut once per run and handed out again while
// the files stay the same on disk (a missing one staying missing), so a new
// import is seen at the next entry, and a file that could not be read is
// reported once, not again on every entry.
#pragma once

#include <string>
#include <vector>

struct BITMAP;

class PictureCache {
public:
    // Fills `out` (bitmaps of the cached sizes) with the pictures cut from
    // `files` when these are unchanged since they were kept; false otherwise.
    bool take(const std::vector<std::string>& files, BITMAP* const* out, int count) const;
    // Keeps copies of `pictures`, cut from `files` as they are now.
    void keep(const std::vector<std::string>& files, BITMAP* const* pictures, int count);

private:
    struct Stamp {
        bool exists = false;
        unsigned long long dev = 0, ino = 0, size = 0;
        long long mtime_ns = 0;
        // A file still missing is unchanged too.
        bool operator==(const Stamp& o) const {
            if (!exists || !o.exists) return exists == o.exists;
            return dev == o.dev && ino == o.ino && size == o.size && mtime_ns == o.mtime_ns;
        }
    };
    static Stamp stamp_of(const std::string& path);
    std::vector<Stamp> stamps_;
    std::vector<BITMAP*> copies_;
};
