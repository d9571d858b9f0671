/*
 * Computes noise values from coordinates and a seed. The Perlin functions share one read-only
 * table set, built on first use: latticeAxis finds the surrounding lattice lines, the permutation
 * picks a gradient for each corner, and the corner values are blended. The cellular noise needs no
 * table, as it hashes cell coordinates into feature points. The automaton works on the caller's
 * buffers and reads each generation from a snapshot.
 */
#include "Graphics/HB_NoiseFunctions.h"

#include "Graphics/HB_ViewGraphicFilters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace
{

constexpr int kB = 256;
constexpr int kMask = kB - 1;
constexpr int kLatticeOffset = 4096;

struct PerlinTables
{
    // The first 258 entries are repeated from index 256 on, so a permutation entry plus a lattice
    // index, at most 255 + 255 = 510, needs no second mask.
    std::array<int, 2 * kB + 2> permutation{};
    std::array<std::array<double, 2>, 2 * kB + 2> gradient2{};
};

// Builds the tables in the classic reference order; the one- and three-dimensional gradients are
// drawn and dropped only so that the two-dimensional ones take their usual draws.
PerlinTables buildPerlinTables()
{
    PerlinTables t;
    // The generator keeps pointers into this buffer, so it must live until the last draw. The
    // random_data has to start zeroed, because initstate_r looks at its old state first.
    std::array<int32_t, 32> stateWords{}; // random()'s default state: 128 bytes, seed 1
    random_data state{};
    initstate_r(1, reinterpret_cast<char*>(stateWords.data()), sizeof stateWords, &state);
    auto draw = [&state]() {
        int32_t r = 0;
        random_r(&state, &r);
        return r;
    };
    // Gives -1 to 255/256 in steps of 1/256: a remainder of 0 becomes -1, and 384 becomes 0.5.
    auto value = [&draw]() { return static_cast<double>(draw() % (2 * kB) - kB) / kB; };
    for (int i = 0; i < kB; ++i)
    {
        t.permutation[i] = i;
        value();
        auto& g = t.gradient2[i];
        // A braced list is evaluated left to right, so x takes the earlier draw; two arguments of
        // a plain call would have no fixed order.
        g = {value(), value()};
        const double length = std::sqrt(g[0] * g[0] + g[1] * g[1]);
        if (length > 0.0) g = {g[0] / length, g[1] / length};
        for (int j = 0; j < 3; ++j) value();
    }
    // Swapping keeps the table a rearrangement of 0..255. It has to follow the gradient loop, as
    // both take their draws from one sequence.
    for (int i = kB - 1; i > 0; --i) std::swap(t.permutation[i], t.permutation[draw() % kB]);
    for (int i = 0; i < kB + 2; ++i)
    {
        t.permutation[kB + i] = t.permutation[i];
        t.gradient2[kB + i] = t.gradient2[i];
    }
    return t;
}

const PerlinTables& perlinTables()
{
    static const PerlinTables tables = buildPerlinTables();
    return tables;
}

// The slope is zero at 0 and 1, so neighbouring lattice squares join without a crease. An input of
// 0.25 gives 0.15625.
double sCurve(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

double noiseLerp(double t, double a, double b)
{
    return a + t * (b - a);
}

struct LatticeAxis
{
    int b0, b1;
    double r0, r1;
};

LatticeAxis latticeAxis(double v)
{
    const double t = v + kLatticeOffset;
    const int whole = static_cast<int>(t);
    return {whole & kMask, (whole + 1) & kMask, t - whole, t - whole - 1.0};
}

float fraction23(uint32_t v)
{
    return static_cast<float>(v & 0x7fffffu) / 8388608.f;
}

} // namespace

double perlinNoise2(double x, double y)
{
    const PerlinTables& t = perlinTables();
    const LatticeAxis ax = latticeAxis(x), ay = latticeAxis(y);
    const int i = t.permutation[ax.b0], j = t.permutation[ax.b1];
    auto at = [&t](int corner, double rx, double ry) {
        return rx * t.gradient2[corner][0] + ry * t.gradient2[corner][1];
    };
    const double sx = sCurve(ax.r0), sy = sCurve(ay.r0);
    const double a = noiseLerp(sx, at(t.permutation[i + ay.b0], ax.r0, ay.r0), at(t.permutation[j + ay.b0], ax.r1, ay.r0));
    const double b = noiseLerp(sx, at(t.permutation[i + ay.b1], ax.r0, ay.r1), at(t.permutation[j + ay.b1], ax.r1, ay.r1));
    return noiseLerp(sy, a, b);
}

double perlinOctaveSum(double x, double y, int n, double alpha, double beta)
{
    double sum = 0.0, scale = 1.0;
    for (int i = 0; i < n; ++i)
    {
        sum += perlinNoise2(x, y) / scale;
        scale *= alpha;
        x *= beta;
        y *= beta;
    }
    return sum;
}

float worleyNoise(float x, float y, int32_t seed)
{
    const int32_t cx = static_cast<int32_t>(std::floor(x)), cy = static_cast<int32_t>(std::floor(y));
    std::array<float, 9> distances{};
    int k = 0;
    for (int i = -1; i <= 1; ++i)
    {
        // Unsigned arithmetic makes the wraparound well defined. Seed and column are added before
        // hashing, so raising the seed by one shifts the pattern by one cell in x.
        const uint32_t column = (static_cast<uint32_t>(seed) + static_cast<uint32_t>(cx + i)) ^ 0x811c9dc5u;
        const uint32_t hash = column * 16777619u;
        for (int j = -1; j <= 1; ++j)
        {
            const uint32_t s = (static_cast<uint32_t>(cy + j) ^ hash) * 0xcef9134bu - 740551042u;
            const uint32_t t = s * 1103515245u + 12345u;
            const float dx = static_cast<float>(cx + i) + fraction23(s) - x;
            const float dy = static_cast<float>(cy + j) + fraction23(t) - y;
            distances[k++] = dx * dx + dy * dy;
        }
    }
    std::partial_sort(distances.begin(), distances.begin() + 3, distances.end());
    // These are squared distances: 0.2, 0.3 and 0.4 leave 0.1 and a result near 0.316, while 0.1,
    // 0.2 and 0.5 leave -0.2, which has no real root.
    const float sum = distances[0] + distances[1] - distances[2];
    return sum >= 0.f ? std::sqrt(sum) : kUndefinedCellSample;
}

const std::vector<HB_AutomatonOffset>& automatonNeighbourhood()
{
    static const std::vector<HB_AutomatonOffset> offsets = [] {
        std::vector<HB_AutomatonOffset> list;
        for (int dy = -5; dy <= 4; ++dy)
            for (int dx = -5; dx <= 4; ++dx)
                if (dx * dx + dy * dy <= 25) list.push_back({dx, dy, dx * dx + dy * dy <= 9});
        return list;
    }();
    return offsets;
}

void runAutomaton(std::vector<float>& cells, std::vector<float>& snapshot, int w, int h, int32_t seed, int steps,
                  float activation, float inhibition)
{
    if (w <= 0 || h <= 0)
    {
        cells.clear();
        return;
    }
    cells.resize(static_cast<size_t>(w) * h);
    HB_FilterRandom random(static_cast<uint32_t>(seed));
    for (float& c : cells) c = random.next();
    const auto& neighbourhood = automatonNeighbourhood();
    for (int step = 0; step < steps; ++step)
    {
        // Every cell must read the previous generation; without the copy, cells updated earlier in
        // the scan would feed into later ones.
        snapshot = cells;
        double total = 0.0;
        for (float c : snapshot) total += c;
        const double mean = total / static_cast<double>(cells.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                float e = 0.f;
                for (const auto& o : neighbourhood)
                {
                    // The second modulo handles negative remainders, even on grids narrower than
                    // the reach: x = 0, dx = -5, w = 3 gives -2, then 1.
                    const int nx = ((x + o.dx) % w + w) % w, ny = ((y + o.dy) % h + h) % h;
                    e += (o.activating ? activation : -inhibition) * snapshot[static_cast<size_t>(ny) * w + nx];
                }
                // Steps add up, so after n of them a cell lies within n of its seed value. A sum
                // equal to the mean counts as down.
                cells[static_cast<size_t>(y) * w + x] += static_cast<double>(e) > mean ? 1.f : -1.f;
            }
    }
}
