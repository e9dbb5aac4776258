// make_tone_spc FILE [PITCH]: writes the fixture SPC (a looping square wave,
// 1000 Hz at pitch 0x1000) to FILE.
#include "spc_fixture.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s FILE [PITCH]\n", argv[0]);
        return 2;
    }
    ToneSpc spc;
    if (argc == 3) spc.pitch = static_cast<int>(strtol(argv[2], nullptr, 0));
    std::vector<unsigned char> data = make_tone_spc(spc);
    FILE* f = fopen(argv[1], "wb");
    if (!f || fwrite(data.data(), 1, data.size(), f) != data.size()) {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        if (f) fclose(f);
        return 1;
    }
    if (fclose(f) != 0) return 1;
    printf("%s: %.2f Hz\n", argv[1], tone_frequency(spc));
    return 0;
}
