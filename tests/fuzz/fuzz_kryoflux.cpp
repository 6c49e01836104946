// Fuzz target: any bytes as a KryoFlux stream file, track 00.0 of a set. One whose set opens has
// its track read and decoded, so that no code, block or index position can make the reader or
// the decoder read outside the stream or its buffers; one that is refused always says why.
// Seeds (seeds/kryoflux): small streams the flux tests' writers made, a track of one 128-byte
// sector over two revolutions.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "machine/flux/flux_capture.h"
#include "machine/flux/kryoflux_reader.h"
#include "machine/flux/track_decoder.h"
#include "tests/support/run_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = (make_test_folder() / "fuzz00.0.raw").string();
    write_file(path, std::string(reinterpret_cast<const char*>(data), size));
    // The stream's own checks, whether or not the set would open.
    FluxTrack track;
    std::string wrong;
    if (kryoflux_parse_stream(data, size, track, wrong) != 0 && wrong.empty()) {
        std::abort();
    }
    std::string reason;
    std::unique_ptr<FluxSource> capture = flux_capture_open(path.c_str(), reason);
    if (capture == nullptr) {
        if (reason.empty()) {
            std::abort();
        }
        return 0;
    }
    std::vector<FluxSector> sectors;
    if (decode_source_track(*capture, 0, 0, sectors, reason) == FluxOutcome::damaged &&
        reason.empty()) {
        std::abort();
    }
    return 0;
}
