#pragma once
/* The AAX stand-in's MIDI nodes and transport as the process procedures query them. The host
   side (the tests) fills a node's packets and the transport's answers; a node records what the
   plug-in posts into storage reserved beforehand, so posting never allocates on the audio thread. */

#include "Platform/aax/AAX.h"

#include <cstdint>
#include <vector>

class AAX_ITransport
{
  public:
    // the answers the host gives; tests set them
    bool playing = false;
    double tempo = 120.0; // BPM
    int64_t tickPosition = 0;
    int32_t ticksPerQuarter = 960000;
    int64_t nativeSampleLocation = 0;
    int32_t bars = 1, beats = 1; // 1-based, as the host counts
    int64_t displayTicks = 0;
    int32_t meterNumerator = 4, meterDenominator = 4;
    bool looping = false;
    int64_t loopStartTicks = 0, loopEndTicks = 0;

    AAX_Result IsTransportPlaying(bool* out) const;
    AAX_Result GetCurrentTempo(double* out) const;
    AAX_Result GetCurrentTickPosition(int64_t* out) const;
    AAX_Result GetTicksPerQuarter(int32_t* out) const;
    AAX_Result GetCurrentNativeSampleLocation(int64_t* out) const;
    AAX_Result GetBarBeatPosition(int32_t* outBars, int32_t* outBeats, int64_t* outDisplayTicks,
                                  int64_t sampleLocation) const;
    AAX_Result GetCurrentMeter(int32_t* outNumerator, int32_t* outDenominator) const;
    AAX_Result GetCurrentLoopPosition(bool* outLooping, int64_t* outStart, int64_t* outEnd) const;
};

class AAX_IMIDINode
{
  public:
    explicit AAX_IMIDINode(uint32_t postCapacity = 0) { posted.reserve(postCapacity); }

    AAX_CMidiStream* GetNodeBuffer() { return &stream; }
    // Packets the host really holds behind the stream; its count may claim more.
    uint32_t GetNodeBufferCapacity() const { return static_cast<uint32_t>(packets.size()); }
    // A copy of the packet; refused when the reserved room is full.
    AAX_Result PostMIDIPacket(const AAX_CMidiPacket* packet);
    AAX_ITransport* GetTransport() { return transport; }

    // host side: the block's packets (setPackets points the stream at them)
    void setPackets(const std::vector<AAX_CMidiPacket>& list);
    std::vector<AAX_CMidiPacket> packets;
    AAX_CMidiStream stream{0, nullptr};
    std::vector<AAX_CMidiPacket> posted;
    AAX_ITransport* transport = nullptr; // borrowed: the host's
};
