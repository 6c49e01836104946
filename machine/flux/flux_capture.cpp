// Flux captures: recognised by content, each kind read by its own reader, every track decoded
// by the one MFM decoder.

#include "machine/flux/flux_capture.h"

#include "host/files.h"
#include "machine/flux/track_decoder.h"

FluxKind flux_kind_of(const char* path, const uint8_t* first_bytes, size_t count) {
    if (scp_recognised(first_bytes, count)) {
        return FluxKind::scp;
    }
    if (hfe_recognised(first_bytes, count)) {
        return FluxKind::hfe;
    }
    if (kryoflux_recognised(path, first_bytes, count)) {
        return FluxKind::kryoflux;
    }
    return FluxKind::none;
}

int flux_capture_open(const char* path, FluxCapture& capture, std::string& reason) {
    capture = FluxCapture{};
    uint8_t first[flux_kind_bytes] = {};
    const int handle = file_open_read_regular(path);
    if (handle < 0) {
        reason = "cannot be opened";
        return -1;
    }
    const long count = file_read(handle, first, sizeof first);
    file_close(handle);
    const FluxKind kind = flux_kind_of(path, first, count > 0 ? static_cast<size_t>(count) : 0);
    int opened = -1;
    switch (kind) {
    case FluxKind::scp:
        opened = scp_open(path, capture.scp, reason);
        break;
    case FluxKind::kryoflux:
        opened = kryoflux_open(path, capture.kryoflux, reason);
        break;
    case FluxKind::hfe:
        opened = hfe_open(path, capture.hfe, reason);
        break;
    case FluxKind::none:
        reason = "is not a flux capture";
        break;
    }
    if (opened == 0) {
        capture.kind = kind;
    }
    return opened;
}

void flux_capture_close(FluxCapture& capture) {
    scp_close(capture.scp);
    hfe_close(capture.hfe);
    capture = FluxCapture{};
}

bool flux_capture_file(FluxKind kind, const char* capture_path, const char* name) {
    return kind == FluxKind::kryoflux && kryoflux_set_file(capture_path, name);
}

bool flux_holds_track(const FluxCapture& capture, int cylinder, int head) {
    if (cylinder < 0 || head < 0 || head > 1) {
        return false;
    }
    switch (capture.kind) {
    case FluxKind::scp: {
        const size_t slot = static_cast<size_t>(2 * cylinder + head);
        return slot < capture.scp.track_offsets.size() && capture.scp.track_offsets[slot] != 0;
    }
    case FluxKind::kryoflux:
        for (const KryofluxStreamFile& file : capture.kryoflux.files) {
            if (file.cylinder == cylinder && file.head == head) {
                return true;
            }
        }
        return false;
    case FluxKind::hfe:
        return static_cast<size_t>(cylinder) < capture.hfe.tracks.size() &&
               head < capture.hfe.sides;
    case FluxKind::none:
        break;
    }
    return false;
}

int flux_cylinder_count(const FluxCapture& capture) {
    int count = 0;
    for (int cylinder = 0; cylinder < scp_track_slots / 2; ++cylinder) {
        if (flux_holds_track(capture, cylinder, 0) || flux_holds_track(capture, cylinder, 1)) {
            count = cylinder + 1;
        }
    }
    if (capture.kind == FluxKind::hfe && static_cast<int>(capture.hfe.tracks.size()) > count) {
        count = static_cast<int>(capture.hfe.tracks.size());
    }
    return count;
}

std::string flux_capture_words(const FluxCapture& capture) {
    switch (capture.kind) {
    case FluxKind::scp:
        return "SCP flux capture, " + std::to_string(capture.scp.revolutions) +
               " revolutions a track";
    case FluxKind::kryoflux:
        return "KryoFlux stream set, " + std::to_string(capture.kryoflux.files.size()) +
               " track files";
    case FluxKind::hfe:
        return capture.hfe.version3 ? "HFE v3 bitstream" : "HFE bitstream";
    case FluxKind::none:
        break;
    }
    return "flux capture";
}

int flux_decode_track(const FluxCapture& capture, int cylinder, int head,
                      std::vector<FluxSector>& sectors, std::string& reason) {
    sectors.clear();
    if (capture.kind == FluxKind::hfe) {
        BitcellTrack track;
        const int read = hfe_read_track(capture.hfe, cylinder, head, track, reason);
        if (read == 0) {
            sectors = decode_bitcell_track(track);
        }
        return read;
    }
    // The revolutions' cells are recovered as each revolution is read, so that only one
    // revolution's flux is held at a time, however many the capture has.
    RecoveredCells recovered;
    ClockLoop loop;
    const RevolutionTaker take = [&](const FluxRevolution& revolution) {
        recover_revolution(revolution, loop, recovered);
    };
    int read = 1;
    if (capture.kind == FluxKind::scp) {
        read = scp_track_revolutions(capture.scp, cylinder, head, take, reason);
    } else if (capture.kind == FluxKind::kryoflux) {
        read = kryoflux_track_revolutions(capture.kryoflux, cylinder, head, take, reason);
    }
    if (read == 0) {
        recover_end(recovered);
        sectors = decode_recovered_cells(recovered);
    }
    return read;
}
