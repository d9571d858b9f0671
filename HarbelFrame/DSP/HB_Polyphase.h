#pragma once
/* Polyphase oversampling of one stereo signal by 2, 4, 8, 16 or 32.

   The conversion is a cascade of 2x stages. Every stage is a half-band IIR low-pass built from
   two parallel chains of first-order allpass sections (the even and the odd polyphase branch);
   one 4-lane vector carries (left even, right even, left odd, right odd), so both channels and
   both branches share every vector operation.

   Up: two channel arrays at the base rate become interleaved frames (left, right) at factor
   times the rate. Down: interleaved frames become two channel arrays again, scaled once by
   1/factor at the end. Each stage works in place in the caller's oversampled buffer, which holds
   exactly 2 * n * factor floats and must be 16-byte aligned; a misaligned buffer is logged as the
   framework's failed assertion "bad memory alignment" and nothing is converted.

   The stage histories are the only state: they carry over between calls, so a stream may be cut
   into blocks of any length with the same result. Owners embed one object per voice and call
   reset when the voice starts. The four-object forms run four voices' conversions with their
   steps interleaved, two voices per register where the processor has AVX2 (asked at run time),
   the ways down four per register where it has AVX-512, for owners that render voices in groups. Factor 1 is
   a plain (de-)interleave that leaves the histories as they are; any other unsupported factor is logged and
   then handled as factor 1. */

class alignas(16) HB_Polyphase
{
  public:
    static constexpr int kMaxStages = 5; // 2^5 = 32x

    void reset() noexcept;

    // Writes 2 * n * factor floats to out (16-byte aligned, also the work area of every stage).
    void upsample_Interleave(float* out, const float* left, const float* right, int n, int factor) noexcept;

    // As upsample_Interleave, from n base-rate frames (left, right) side by side.
    void upsampleFrames(float* out, const float* frames, int n, int factor) noexcept;

    // Reads 2 * n * factor floats from in (16-byte aligned, overwritten) and writes n per channel.
    void downsample_DeInterleave(float* left, float* right, float* in, int n, int factor) noexcept;

    // As above, clearing this direction's histories at frame resetPos; outside 0 .. n-1: no reset.
    void upsampleWithResetAt(float* out, const float* left, const float* right, int n, int factor,
                             int resetPos) noexcept;
    void downsampleWithResetAt(float* left, float* right, float* in, int n, int factor,
                               int resetPos) noexcept;

    // Four distinct objects' conversions at once, each object's output and histories exactly those
    // of its own call above (no reset): the four dependency chains interleave step by step. Buffers
    // as above; n and factor shared. Falls back to the four calls when a buffer is misaligned or
    // the factor is 1 or unsupported.
    static void upsampleFour(HB_Polyphase* const (&p)[4], float* const (&out)[4],
                             const float* const (&left)[4], const float* const (&right)[4], int n,
                             int factor) noexcept;
    static void downsampleFour(HB_Polyphase* const (&p)[4], float* const (&left)[4], float* const (&right)[4],
                               float* const (&in)[4], int n, int factor) noexcept;
    // As downsampleFour, for input whose two channels hold the same bits in every frame of every
    // object (a centred voice): where each object's histories do too and the processor has AVX2,
    // the last stage runs one channel of each object, two objects per half-register, in one chain
    // where the two-channel road runs two. The same bits.
    static void downsampleFourAlike(HB_Polyphase* const (&p)[4], float* const (&left)[4],
                                    float* const (&right)[4], float* const (&in)[4], int n,
                                    int factor) noexcept;
    // Tests and benchmarks: false keeps downsampleFourAlike on the two-channel road, and keeps the
    // alike stages that callers drive themselves (HB_PolyphaseAlikeDown, HB_PolyphaseAlikeUp) out.
    static void allowAlikeChannels(bool allowed) noexcept;
    // As upsampleFour, from each object's n base-rate frames (left, right) side by side.
    static void upsampleFourFrames(HB_Polyphase* const (&p)[4], float* const (&out)[4],
                                   const float* const (&frames)[4], int n, int factor) noexcept;
    // The four-object forms hold two objects per AVX2 register, and (de-)interleaving moves eight
    // frames per step, when the processor has AVX2 and this allows it (the default); otherwise one
    // object per SSE register and four frames per step. Both give the same bits: tests and
    // benchmarks compare them.
    static void allowWideRegisters(bool allowed) noexcept;
    // Where the processor has AVX-512 as well and both switches allow it (the default), the ways down
    // of the four-object forms hold all four objects in one 512-bit register: one chain at half the
    // operations, for stages the ports bound. False keeps them on the AVX2 road; the same bits.
    static void allowFourPerRegister(bool allowed) noexcept;

    // Whether the way up's histories, in the stages that factor runs, hold the same bits for both
    // channels: frames whose channels are alike then go up alike.
    bool upChannelsAlike(int factor) const noexcept;

    // Copies n interleaved frames into the two arrays and advances all three pointers past them.
    static void deInterleave(int n, const float*& src, float*& left, float*& right) noexcept;
    // Copies the two arrays into n interleaved frames (no alignment needed, no overlap allowed).
    static void interleave(int n, const float* left, const float* right, float* out) noexcept;

  private:
    friend class HB_PolyphaseAlikeDown; // the last stage of downsampleFourAlike, driven step by step
    friend class HB_PolyphaseAlikeUp;   // the stage of upsampleFourFrames at factor 2, likewise

    // Vectors per stage: the first section's previous input, then each section's previous output.
    static constexpr int kHistoryVectors = 7;
    struct alignas(16) StageHistory
    {
        float v[kHistoryVectors][4];
    };

    static bool takesFour(int n, int factor, float* const (&buffers)[4]) noexcept;
    void upsampleBlock(float* out, const float* left, const float* right, int n, int stages) noexcept;
    // The way up's stages, the first reading through the stage input first.
    template <class Io> void upsampleStages(float* out, const Io& first, int n, int stages) noexcept;
    template <class Io>
    static void upsampleFourStages(HB_Polyphase* const (&p)[4], float* const (&out)[4], const Io (&first)[4],
                                   int n, int stages) noexcept;
    void downsampleBlock(float* left, float* right, float* in, int n, int stages) noexcept;
    // The way down's stages above the last, in place, then last(histories, lanes) for the last.
    template <class Last>
    static void downsampleFourStages(HB_Polyphase* const (&p)[4], float* const (&in)[4], int n, int stages,
                                     const Last& last) noexcept;

    // audio or voice thread of the owner only
    StageHistory mUp[kMaxStages]{}; // stage k runs at 2^k times the base rate
    // mDown[0] known to hold the same bits left and right: zeros, or as HB_PolyphaseAlikeDown::takes
    // found them and its stage leaves them; every other way down makes it unknown (false). Next to
    // mDown[0], whose first line the stage reads after takes.
    bool mDownAlike = true;
    StageHistory mDown[kMaxStages]{}; // stage k reads 2^(k+1) times the base rate
};
