#pragma once
/* The value sources of the noise filter: Perlin gradient noise with octaves, a cellular noise from
   hashed feature points, and an activator-inhibitor automaton on a torus. Pure computation.

   The gradient tables are built once per process from a private generator that starts as the C
   library's random() does unseeded, so the textures neither disturb nor depend on the host's use
   of random(). */

#include <cstdint>
#include <vector>

// Perlin gradient noise at a point; 0 at every integer lattice point.
double perlinNoise2(double x, double y);

// Sum of n octaves: octave i samples at beta^i times the point and is divided by alpha^i.
double perlinOctaveSum(double x, double y, int n, double alpha, double beta);

// What worleyNoise answers where the distance sum under its root is negative (no real value).
inline constexpr float kUndefinedCellSample = -1.f;

// Cellular noise: the root of F1 + F2 - F3 over the nine neighbouring cells' feature points, or
// kUndefinedCellSample.
float worleyNoise(float x, float y, int32_t seed);

// One offset of the automaton's neighbourhood: activating (+alpha) within radius 3, else inhibiting.
struct HB_AutomatonOffset
{
    int dx, dy;
    bool activating;
};

// dx and dy in -5..4 with dx^2 + dy^2 <= 25: 79 offsets, the cell itself included.
const std::vector<HB_AutomatonOffset>& automatonNeighbourhood();

// Seeds w x h cells (row-major) from HB_FilterRandom and runs the steps; snapshot is scratch kept
// between runs. Cell values are left unclamped.
void runAutomaton(std::vector<float>& cells, std::vector<float>& snapshot, int w, int h, int32_t seed, int steps,
                  float activation, float inhibition);
