#include "platform/scaled_picture.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>

namespace {

#if defined(__SSE2__)
// The shuffle that gives output vector j of four picture pixels each
// repeated S times: lane l takes picture pixel (4j + l) / S.
template <int S>
constexpr int lanes(int j) {
    int imm = 0;
    for (int l = 0; l < 4; ++l) imm |= ((4 * j + l) / S) << (2 * l);
    return imm;
}

template <int S, int J>
inline void put_vector(__m128i v, uint32_t* out) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * J), _mm_shuffle_epi32(v, lanes<S>(J)));
}

// `n` picture pixels each written S times, four at a time.
template <int S>
uint32_t* replicate(const uint32_t* in, int n, uint32_t* out) {
    int i = 0;
    for (; i + 4 <= n; i += 4, out += 4 * S) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        put_vector<S, 0>(v, out);
        put_vector<S, 1>(v, out);
        if (S > 2) put_vector<S, (S > 2 ? 2 : 0)>(v, out);
        if (S > 3) put_vector<S, (S > 3 ? 3 : 0)>(v, out);
        if (S > 4) put_vector<S, (S > 4 ? 4 : 0)>(v, out);
    }
    for (; i < n; ++i)
        for (int k = 0; k < S; ++k) *out++ = in[i];
    return out;
}
#else
// Without SSE2 (other processors), one pixel at a time.
template <int S>
uint32_t* replicate(const uint32_t* in, int n, uint32_t* out) {
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < S; ++k) *out++ = in[i];
    return out;
}
#endif

uint32_t* replicate(const uint32_t* in, int n, int s, uint32_t* out) {
    switch (s) {
    case 2: return replicate<2>(in, n, out);
    case 3: return replicate<3>(in, n, out);
    case 4: return replicate<4>(in, n, out);
    case 5: return replicate<5>(in, n, out);
    default:
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < s; ++k) *out++ = in[i];
        return out;
    }
}

}  // namespace

void RowScaler::set(int dx, int w, int sw, int x0, int x1) {
    dx_ = dx;
    sw_ = sw;
    x0_ = x0;
    x1_ = x1;
    s_ = w % sw == 0 ? w / sw : 0;
    columns_.clear();
    if (!s_) {
        columns_.resize(size_t(x1 > x0 ? x1 - x0 : 0));
        for (int x = x0; x < x1; ++x) columns_[size_t(x - x0)] = int(int64_t(x - dx) * sw / w);
    }
}

void RowScaler::scale(const uint32_t* in, uint32_t* out) const {
    const int x0 = x0_, x1 = x1_;
    if (!s_) {
        for (int i = 0; i < x1 - x0; ++i) out[i] = in[columns_[size_t(i)]];
        return;
    }
    const int s = s_;
    int sx = (x0 - dx_) / s;
    int x = x0;
    // A block cut by the left edge.
    for (int k = (x0 - dx_) % s; k && k < s && x < x1; ++k, ++x) *out++ = in[sx];
    if ((x0 - dx_) % s) ++sx;
    const int blocks = (x1 - x) / s;
    if (s == 1) {
        std::memcpy(out, in + sx, size_t(blocks) * 4);
        out += blocks;
    } else {
        out = replicate(in + sx, blocks, s, out);
    }
    sx += blocks;
    x += blocks * s;
    // A block cut by the right edge.
    for (; x < x1; ++x) *out++ = in[sx];
}
