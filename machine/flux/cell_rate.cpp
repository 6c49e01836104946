// Measuring a track's data rate: the median of the cluster of shortest intervals, which is robust
// against a few short noise pulses and against the mix of three- and four-cell intervals the data
// gives.

#include "machine/flux/cell_rate.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The rates of the PC controllers' data separators.
constexpr uint32_t controller_rates_kbps[] = {250, 300, 500, 1000};

// Too few transitions for a track of any density: no rate is named from them.
constexpr size_t least_intervals = 1000;

uint32_t nearest_rate(double kbps) {
    uint32_t nearest = controller_rates_kbps[0];
    for (uint32_t rate : controller_rates_kbps) {
        if (std::abs(kbps - rate) < std::abs(kbps - nearest)) {
            nearest = rate;
        }
    }
    return nearest;
}

} // namespace

uint32_t flux_data_rate_kbps(const std::vector<uint32_t>& intervals_ns) {
    if (intervals_ns.size() < least_intervals) {
        return 0;
    }
    std::vector<uint32_t> sorted = intervals_ns;
    std::sort(sorted.begin(), sorted.end());
    // The 5th percentile lies among the two-cell intervals, past any noise; the cluster is what
    // lies below the midpoint between two and three cells (1.25 times it).
    const uint64_t floor_ns = sorted[sorted.size() / 20];
    const auto cluster_end = std::upper_bound(sorted.begin(), sorted.end(), floor_ns * 5 / 4);
    const size_t first = sorted.size() / 20;
    const size_t count = static_cast<size_t>(cluster_end - sorted.begin()) - first;
    const uint32_t two_cells_ns = sorted[first + count / 2];
    if (two_cells_ns == 0) {
        return 0;
    }
    return nearest_rate(1'000'000.0 / two_cells_ns);
}

uint32_t bitstream_data_rate_kbps(uint32_t bit_rate) {
    return bit_rate == 0 ? 0 : nearest_rate(bit_rate / 1000.0);
}

bool rate_beyond_2dd(uint32_t rate_kbps) { return rate_kbps >= 500; }
