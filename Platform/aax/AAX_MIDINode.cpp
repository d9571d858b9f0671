/*
 * Answers the plug-in's transport queries from plain fields the host side has set, and moves MIDI
 * packets in both directions through a node. Incoming packets are copied into the node and exposed
 * through its stream; outgoing ones collect in posted.
 */
#include "Platform/aax/AAX_MIDINode.h"

namespace
{
// T is deduced from both arguments, so the field's type must match the output pointer's exactly.
template <class T> AAX_Result answerAAX(T* out, T value)
{
    if (!out) return AAX_ERROR_NULL_OBJECT;
    *out = value;
    return AAX_SUCCESS;
}
} // namespace

AAX_Result AAX_ITransport::IsTransportPlaying(bool* out) const
{
    return answerAAX(out, playing);
}
AAX_Result AAX_ITransport::GetCurrentTempo(double* out) const
{
    return answerAAX(out, tempo);
}
AAX_Result AAX_ITransport::GetCurrentTickPosition(int64_t* out) const
{
    return answerAAX(out, tickPosition);
}
AAX_Result AAX_ITransport::GetTicksPerQuarter(int32_t* out) const
{
    return answerAAX(out, ticksPerQuarter);
}
AAX_Result AAX_ITransport::GetCurrentNativeSampleLocation(int64_t* out) const
{
    return answerAAX(out, nativeSampleLocation);
}
AAX_Result AAX_ITransport::GetBarBeatPosition(int32_t* outBars, int32_t* outBeats, int64_t* outDisplayTicks,
                                              int64_t) const
{
    // Every pointer is tested before the first write, so a failed call changes none of the
    // outputs. The unnamed sample location has no influence on the answer.
    if (!outBars || !outBeats || !outDisplayTicks) return AAX_ERROR_NULL_OBJECT;
    *outBars = bars;
    *outBeats = beats;
    *outDisplayTicks = displayTicks;
    return AAX_SUCCESS;
}
AAX_Result AAX_ITransport::GetCurrentMeter(int32_t* outNumerator, int32_t* outDenominator) const
{
    if (!outNumerator || !outDenominator) return AAX_ERROR_NULL_OBJECT;
    *outNumerator = meterNumerator;
    *outDenominator = meterDenominator;
    return AAX_SUCCESS;
}
AAX_Result AAX_ITransport::GetCurrentLoopPosition(bool* outLooping, int64_t* outStart, int64_t* outEnd) const
{
    if (!outLooping || !outStart || !outEnd) return AAX_ERROR_NULL_OBJECT;
    *outLooping = looping;
    *outStart = loopStartTicks;
    *outEnd = loopEndTicks;
    return AAX_SUCCESS;
}

AAX_Result AAX_IMIDINode::PostMIDIPacket(const AAX_CMidiPacket* packet)
{
    if (!packet) return AAX_ERROR_NULL_OBJECT;
    // Capacity is the limit, not a growth hint: pushing only while size is below it means
    // push_back never reallocates. A full node refuses the packet and keeps the earlier ones.
    if (posted.size() >= posted.capacity()) return AAX_ERROR_PLUGIN_INTERNAL;
    posted.push_back(*packet);
    return AAX_SUCCESS;
}

void AAX_IMIDINode::setPackets(const std::vector<AAX_CMidiPacket>& list)
{
    // The copy must come first, because it may move the storage that mBuffer is then pointed at.
    // Changing packets directly afterwards can leave the stream's pointer or count stale.
    packets = list;
    stream.mBufferSize = static_cast<uint32_t>(packets.size());
    stream.mBuffer = packets.data();
}
