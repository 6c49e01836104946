// Flux captures: recognised by content, each kind a source of its own over its reader.

#include "machine/flux/flux_capture.h"

#include <algorithm>
#include <utility>

#include "host/files.h"
#include "machine/flux/hfe_reader.h"
#include "machine/flux/kryoflux_reader.h"
#include "machine/flux/scp_reader.h"

namespace {

// The outcome of a reader's read of a track: 0, 1 (no such track) or -1 (damaged).
FluxOutcome outcome_of(int read) {
    return read == 0 ? FluxOutcome::done : read > 0 ? FluxOutcome::not_held : FluxOutcome::damaged;
}

class ScpSource : public FluxSource {
  public:
    explicit ScpSource(ScpCapture opened) : capture(std::move(opened)) {}
    ~ScpSource() override { close(); }

    int cylinder_count() const override {
        int count = 0;
        for (size_t slot = 0; slot < capture.tracks.size(); ++slot) {
            if (capture.tracks[slot].offset != 0) {
                count = static_cast<int>(slot / 2) + 1;
            }
        }
        return count;
    }

    bool holds_track(int cylinder, int head) const override {
        if (cylinder < 0 || head < 0 || head > 1) {
            return false;
        }
        const size_t slot = 2 * static_cast<size_t>(cylinder) + static_cast<size_t>(head);
        return slot < capture.tracks.size() && capture.tracks[slot].offset != 0;
    }

    FluxOutcome read_track(int cylinder, int head, const TrackTaker& take,
                           std::string& reason) override {
        return outcome_of(scp_track_revolutions(capture, cylinder, head, take.revolution, reason));
    }

    bool fresh_reads() const override { return false; }

    // The checksum covers the whole file, so it is summed only when the capture is used.
    std::vector<std::string> remarks() override {
        std::vector<std::string> lines;
        for (std::string line : {scp_revolutions_remark(capture), scp_checksum_remark(capture)}) {
            if (!line.empty()) {
                lines.push_back(std::move(line));
            }
        }
        return lines;
    }

    void close() override { scp_close(capture); }

    std::string describe() const override {
        return "SCP flux capture, " + std::to_string(capture.revolutions) + " revolutions a track";
    }

  private:
    ScpCapture capture;
};

class KryofluxSource : public FluxSource {
  public:
    KryofluxSource(const char* named, KryofluxSet opened) : path(named), set(std::move(opened)) {}

    int cylinder_count() const override {
        int count = 0;
        for (const KryofluxStreamFile& file : set.files) {
            count = std::max(count, file.cylinder + 1);
        }
        return count;
    }

    bool holds_track(int cylinder, int head) const override {
        return std::any_of(set.files.begin(), set.files.end(), [&](const KryofluxStreamFile& file) {
            return file.cylinder == cylinder && file.head == head;
        });
    }

    FluxOutcome read_track(int cylinder, int head, const TrackTaker& take,
                           std::string& reason) override {
        return outcome_of(kryoflux_track_revolutions(set, cylinder, head, take.revolution, reason,
                                                     take.wants_more));
    }

    bool fresh_reads() const override { return false; }

    // Each stream is opened only while its track is read.
    void close() override {}

    std::string describe() const override {
        return "KryoFlux stream set, " + std::to_string(set.files.size()) + " track files";
    }

    bool holds_file(const char* name) const override {
        return kryoflux_set_file(path.c_str(), name);
    }

  private:
    std::string path; // the stream file the set is named by
    KryofluxSet set;
};

class HfeSource : public FluxSource {
  public:
    explicit HfeSource(const HfeCapture& opened) : capture(opened) {}
    ~HfeSource() override { close(); }

    int cylinder_count() const override { return static_cast<int>(capture.tracks.size()); }

    bool holds_track(int cylinder, int head) const override {
        return cylinder >= 0 && static_cast<size_t>(cylinder) < capture.tracks.size() &&
               head >= 0 && head < capture.sides;
    }

    FluxOutcome read_track(int cylinder, int head, const TrackTaker& take,
                           std::string& reason) override {
        BitcellTrack track;
        const int read = hfe_read_track(capture, cylinder, head, track, reason);
        if (read == 0) {
            take.cells(track);
        }
        return outcome_of(read);
    }

    bool fresh_reads() const override { return false; }

    void close() override { hfe_close(capture); }

    std::string describe() const override {
        return capture.version3 ? "HFE v3 bitstream" : "HFE bitstream";
    }

  private:
    HfeCapture capture;
};

} // namespace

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

std::unique_ptr<FluxSource> flux_capture_take(const char* path, int handle,
                                              const uint8_t* first_bytes, size_t count,
                                              std::string& reason) {
    switch (flux_kind_of(path, first_bytes, count)) {
    case FluxKind::scp: {
        ScpCapture capture;
        if (scp_take(path, handle, capture, reason) != 0) {
            return nullptr;
        }
        return std::make_unique<ScpSource>(std::move(capture));
    }
    case FluxKind::hfe: {
        HfeCapture capture;
        if (hfe_take(path, handle, capture, reason) != 0) {
            return nullptr;
        }
        return std::make_unique<HfeSource>(capture);
    }
    case FluxKind::kryoflux: {
        file_close(handle);
        KryofluxSet set;
        if (kryoflux_open(path, set, reason) != 0) {
            return nullptr;
        }
        return std::make_unique<KryofluxSource>(path, std::move(set));
    }
    case FluxKind::none:
        break;
    }
    file_close(handle);
    reason = "is not a flux capture";
    return nullptr;
}

std::unique_ptr<FluxSource> flux_capture_open(const char* path, std::string& reason) {
    const int handle = file_open_read_regular(path);
    if (handle < 0) {
        reason = "cannot be opened";
        return nullptr;
    }
    uint8_t first[flux_kind_bytes] = {};
    const long count = file_read_at(handle, first, sizeof first, 0);
    return flux_capture_take(path, handle, first, count > 0 ? static_cast<size_t>(count) : 0,
                             reason);
}
