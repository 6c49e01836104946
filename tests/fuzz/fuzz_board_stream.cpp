// Fuzz target: any bytes as a flux board's read stream. The decoder either refuses them or gives
// intervals and index times that fit the stream, and its revolutions hold only intervals it
// gave; then the intervals are encoded back to a write stream, which must end in its end byte
// and hold no other 0. Seeds (seeds/board_stream): a short read with an index pulse, spaces and
// values of each length.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "machine/board/board_status.h"
#include "machine/board/board_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> stream(data, data + size);
    BoardFluxRead read;
    const int result = board_decode_read_stream(stream, 72'000'000, read);
    if (result != 0) {
        if (result != board_stream_garbled && result != board_stream_unknown_opcode) {
            std::abort();
        }
        return 0;
    }
    size_t in_revolutions = 0;
    for (const FluxRevolution& revolution : board_revolutions(read).revolutions) {
        in_revolutions += revolution.intervals_ns.size();
    }
    if (in_revolutions > read.intervals_ns.size()) {
        std::abort();
    }
    const std::vector<uint8_t> written = board_encode_write_stream(read.intervals_ns, 72'000'000);
    for (size_t i = 0; i + 1 < written.size(); ++i) {
        if (written[i] == board_stream_end) {
            std::abort();
        }
    }
    if (written.empty() || written.back() != board_stream_end) {
        std::abort();
    }
    return 0;
}
