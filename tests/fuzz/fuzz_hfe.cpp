// Fuzz target: any bytes as an HFE bitstream (version 1 or 3). One that opens has every track of
// both sides read and decoded, so that no track list or version 3 code can make the reader or
// the decoder read outside the file or its buffers; one that is refused always says why.
// Seeds (seeds/hfe): small bitstreams of both versions the flux tests' writers made, a track
// of one 128-byte sector.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "machine/flux/flux_capture.h"
#include "machine/flux/track_decoder.h"
#include "tests/support/run_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = (make_test_folder() / "fuzz.hfe").string();
    write_file(path, std::string(reinterpret_cast<const char*>(data), size));
    std::string reason;
    std::unique_ptr<FluxSource> capture = flux_capture_open(path.c_str(), reason);
    if (capture == nullptr) {
        if (reason.empty()) {
            std::abort();
        }
        return 0;
    }
    for (int cylinder = 0; cylinder < 256; ++cylinder) {
        for (int head = 0; head < 2; ++head) {
            std::vector<FluxSector> sectors;
            if (decode_source_track(*capture, cylinder, head, sectors, reason) ==
                    FluxOutcome::damaged &&
                reason.empty()) {
                std::abort();
            }
        }
    }
    return 0;
}
