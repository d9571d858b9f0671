/*
 * Loads a VST3 bundle and puts it through a series of conformance checks that report to one shared
 * recorder. The factory is questioned directly, while most other checks create instances of their
 * own, so that what one check does to an instance does not carry over into the next. For
 * processing, random blocks are planned on the calling thread and then played as one job on the
 * audio thread. A single generator seeded from the options supplies the random choices, so adding
 * or moving a check that draws from it changes the input of those after it. A bundle that does not
 * load ends the series at once.
 */
#include "q3host/Vst3/Vst3Checks.h"

#include "q3host/Play/AudioThread.h"
#include "q3host/Check/CheckRecorder.h"
#include "q3host/Clap/ClapLibrary.h"
#include "q3host/Clap/PluginInstance.h"
#include "q3host/Vst3/Vst3Instance.h"

#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <limits>
#include <map>
#include <set>

namespace q3host
{

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// Holds references only, so the four objects must outlive it; Vst3Checks::check keeps them as
// locals and fills the members in this order.
struct Vst3CheckContext
{
    const Vst3Library& library;
    AudioThread& audio;
    std::mt19937_64& random;
    CheckRecorder& recorder;

    // Creation is itself recorded as a check, so on null the failure is already reported and a
    // caller only has to leave. The caller owns the instance.
    std::unique_ptr<Vst3Instance> make(const std::string& what, const std::string& hostName = "q3host")
    {
        auto instance = std::make_unique<Vst3Instance>(library, audio, hostName);
        if (recorder.expect(instance->create(), what + ": create", instance->error())) return instance;
        return nullptr;
    }
};

// The object's reference count, read through addRef and release.
uint32 referenceCount(FUnknown* obj)
{
    // addRef answers the count including the reference just taken, hence the subtraction: with two
    // references held it answers 3 and the result is 2. The reading is exact only while nobody
    // else takes or drops references.
    const uint32 count = obj->addRef();
    obj->release();
    return count - 1;
}

void checkFactory(Vst3CheckContext& c)
{
    // Looking the entry point up here gives a factory reference separate from the one the library
    // object works with.
    auto get = reinterpret_cast<IPluginFactory* (*)()>(dlsym(c.library.handle(), "GetPluginFactory"));
    IPluginFactory* f = c.library.factory();
    // Has to be read before the second call, which should raise it by one, for example from 1 to
    // 2.
    const uint32 before = referenceCount(f);
    IPluginFactory* again = get ? get() : nullptr;
    c.recorder.expect(again == f, "factory: a second GetPluginFactory gives the same factory");
    c.recorder.expect(again && referenceCount(f) == before + 1, "factory: a second GetPluginFactory adds one reference");
    // Gives back the extra reference, so that the factory's count is what it was before this test.
    if (again) again->release();
    PFactoryInfo info{};
    c.recorder.expect(f->getFactoryInfo(&info) == kResultOk && validText(info.vendor, sizeof(info.vendor)) &&
                          info.vendor[0] != '\0' && (info.flags & PFactoryInfo::kUnicode),
                      "factory: info with a vendor and Unicode texts");
    c.recorder.expect(c.library.factory2() && c.library.factory3(), "factory: answers IPluginFactory2 and 3");
    const int32 n = f->countClasses();
    c.recorder.expect(n >= 1, "factory: offers a class");
    for (int32 i = 0; i < n; ++i)
    {
        PClassInfo2 info2{};
        PClassInfoW infoW{};
        // Without the newer factory interface ok2 is false, so the class fails its check and no
        // null pointer is called.
        const bool ok2 = c.library.factory2() && c.library.factory2()->getClassInfo2(i, &info2) == kResultOk;
        c.recorder.expect(ok2 && validText(info2.category, 32) && validText(info2.name, 64) &&
                              validText(info2.subCategories, 128) && validText(info2.version, 64) &&
                              validText(info2.sdkVersion, 64) && info2.cardinality == PClassInfo::kManyInstances,
                          "factory: class info 2 " + std::to_string(i));
        // Both descriptions of index i must carry the same 16-byte class id, which catches lists
        // that are ordered differently.
        c.recorder.expect(c.library.factory3() && c.library.factory3()->getClassInfoUnicode(i, &infoW) == kResultOk &&
                              std::memcmp(infoW.cid, info2.cid, 16) == 0 && infoW.name[0] != 0,
                          "factory: Unicode class info " + std::to_string(i));
    }
    // Indexes run from 0 to n - 1, so n is the first invalid one. The info pointer is null, so the
    // plug-in has to reject the index before it writes anything.
    c.recorder.expect(f->getClassInfo(n, nullptr) != kResultOk, "factory: no class past the list");
}

void checkUnknownIds(Vst3CheckContext& c)
{
    TUID unknown;
    // One repeated byte makes an id that is taken to belong to no class and no interface. It
    // serves in both roles below.
    std::memset(unknown, 0x5A, sizeof(unknown));
    TUID component;
    writeId(IComponent::iid, component);
    // A non-null marker that is never dereferenced. Finding null afterwards proves that the callee
    // cleared the pointer and did not just leave it alone.
    void* obj = reinterpret_cast<void*>(1);
    c.recorder.expect(c.library.factory()->createInstance(unknown, component, &obj) != kResultOk && obj == nullptr,
                      "ids: an unknown class id is refused with null");
    PClassInfo info{};
    // With a real class id the unknown interface is the only reason left for a refusal.
    c.library.findAudioClass(info);
    obj = reinterpret_cast<void*>(1);
    c.recorder.expect(c.library.factory()->createInstance(info.cid, unknown, &obj) != kResultOk && obj == nullptr,
                      "ids: an unknown interface id is refused with null");
    auto instance = c.make("ids");
    if (!instance) return;
    // The marker is set again because the preceding call should have left null in it.
    obj = reinterpret_cast<void*>(1);
    c.recorder.expect(instance->component()->queryInterface(unknown, &obj) == kNoInterface && obj == nullptr,
                      "ids: queryInterface of an unknown id answers kNoInterface and null");
}

template <class I> bool answersWithReference(FUnknown* obj)
{
    const uint32 before = referenceCount(obj);
    I* i = queryVst3<I>(obj);
    if (!i) return false;
    const bool added = referenceCount(obj) == before + 1;
    i->release();
    return added && referenceCount(obj) == before;
}

void checkInterfaces(Vst3CheckContext& c)
{
    auto instance = c.make("interfaces");
    if (!instance) return;
    // The queries start from the component, so the edit controller and the audio processor must be
    // reachable from that same object.
    FUnknown* obj = instance->component();
    c.recorder.expect(answersWithReference<FUnknown>(obj) && answersWithReference<IPluginBase>(obj) &&
                          answersWithReference<IComponent>(obj) && answersWithReference<IAudioProcessor>(obj) &&
                          answersWithReference<IEditController>(obj) && answersWithReference<IConnectionPoint>(obj) &&
                          answersWithReference<IProcessContextRequirements>(obj),
                      "interfaces: every interface from one object, each query adding one reference");
    c.recorder.expect(answersWithReference<IUnitInfo>(obj) && answersWithReference<IMidiMapping>(obj),
                      "interfaces: units and MIDI mapping");
    IEditController* controller = instance->controller();
    IPlugView* view = controller->createView("editor");
    // The second call must give the same view, yet each call hands out a reference of its own,
    // which is why both pointers are released below although they are equal.
    IPlugView* again = controller->createView("editor");
    c.recorder.expect(view && again == view && view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultTrue &&
                          view->isPlatformTypeSupported("NSView") == kResultFalse,
                      "interfaces: createView answers one X11 editor view per controller");
    if (again) again->release();
    if (view) view->release();
    c.recorder.expect(controller->createView("other") == nullptr, "interfaces: createView answers null for another view");
}

// Each round takes a new instance through a refused second initialize, a terminate and a fresh
// initialize. The order counts: the last call succeeds only if terminate really reset the
// component, and it leaves the instance initialised as it was at the start of the round.
void checkLifecycle(Vst3CheckContext& c, int rounds)
{
    for (int i = 0; i < rounds; ++i)
    {
        auto instance = c.make("lifecycle " + std::to_string(i));
        if (!instance) return;
        IComponent* component = instance->component();
        c.recorder.expect(component->initialize(nullptr) == kResultFalse, "lifecycle: a second initialize is refused");
        c.recorder.expect(component->terminate() == kResultOk, "lifecycle: terminate");
        c.recorder.expect(component->initialize(static_cast<IHostApplication*>(&instance->host())) == kResultOk,
                          "lifecycle: initialize again after terminate");
    }
}

void checkBuses(Vst3CheckContext& c)
{
    auto instance = c.make("buses");
    if (!instance) return;
    IComponent* component = instance->component();
    IAudioProcessor* processor = instance->processor();
    const int32 ins = component->getBusCount(kAudio, kInput), outs = component->getBusCount(kAudio, kOutput);
    c.recorder.expect(outs >= 1 && component->getBusCount(kEvent, kInput) == 1, "buses: an audio output and an event input");
    BusInfo info{};
    // Bus indexes end at outs - 1, and 7 is neither the audio nor the event media type.
    c.recorder.expect(component->getBusInfo(kAudio, kOutput, outs, info) != kResultOk &&
                          component->getBusInfo(7, kOutput, 0, info) != kResultOk,
                      "buses: no bus past the list or of an unknown kind");
    // An arrangement has one bit per speaker: 3 is two speakers, and the 51 used below is 32 + 16
    // + 2 + 1, so four. With no inputs the vector is empty and its pointer goes along with a count
    // of 0.
    std::vector<SpeakerArrangement> in(static_cast<size_t>(ins), 3), out(static_cast<size_t>(outs), 3);
    c.recorder.expect(processor->setBusArrangements(in.data(), ins, out.data(), outs) == kResultOk,
                      "buses: stereo everywhere is accepted");
    std::vector<SpeakerArrangement> quadroIn(static_cast<size_t>(ins), 51), quadroOut(static_cast<size_t>(outs), 51);
    const tresult first = processor->setBusArrangements(quadroIn.data(), ins, quadroOut.data(), outs);
    SpeakerArrangement adapted = 0;
    // The arrangement of output 0 after the refused proposal stands for what the plug-in adapted
    // to. It is then proposed for each input and output, so a plug-in that adapts its buses
    // differently from one another can fail the second call.
    processor->getBusArrangement(kOutput, 0, adapted);
    std::vector<SpeakerArrangement> againIn(static_cast<size_t>(ins), adapted), againOut(static_cast<size_t>(outs), adapted);
    const tresult second = processor->setBusArrangements(againIn.data(), ins, againOut.data(), outs);
    c.recorder.expect(first == kResultFalse && second == kResultOk,
                      "buses: an adapted proposal answers kResultFalse, the adapted arrangement then kResultOk");
    SpeakerArrangement a = 0;
    // Directions are 0 for input and 1 for output, so 2 is none; outs is the first output index
    // that does not exist.
    c.recorder.expect(processor->getBusArrangement(2, 0, a) == kResultFalse &&
                          processor->getBusArrangement(kOutput, outs, a) == kResultFalse,
                      "buses: no arrangement for an unknown direction or bus");
    // The proposal is repeated only if the first answer is not kResultOk, and one of the two has
    // to succeed. This allows for a plug-in that adapts first and accepts afterwards.
    c.recorder.expect(processor->setBusArrangements(in.data(), ins, out.data(), outs) == kResultOk ||
                          processor->setBusArrangements(in.data(), ins, out.data(), outs) == kResultOk,
                      "buses: back to stereo");
    ProcessSetup wide{kRealtime, kSample64, 512, 48000.0};
    c.recorder.expect(processor->canProcessSampleSize(kSample64) == kResultFalse &&
                          processor->setupProcessing(wide) == kResultFalse,
                      "buses: 64-bit samples are refused");
}

// Blocks through the instance's processor with random parameter queues of every id kind.
void processRandom(Vst3CheckContext& c, Vst3Instance& instance, int32 maxFrames, int blocks, const std::string& what)
{
    const std::vector<Vst3ParamInfo> params = instance.params();
    Vst3ParamChanges changes;
    Vst3EventList events;
    std::vector<float> left(static_cast<size_t>(maxFrames)), right(static_cast<size_t>(maxFrames));
    float* outs[2] = {left.data(), right.data()};
    std::string fault;
    int errors = 0;
    // Random values are drawn for the whole run before the audio job starts, so the shared
    // generator is used on the calling thread only.
    std::vector<std::vector<Event>> plannedEvents(static_cast<size_t>(blocks));
    std::vector<std::vector<std::tuple<ParamID, int32, double>>> plannedChanges(static_cast<size_t>(blocks));
    std::vector<int32> lengths(static_cast<size_t>(blocks));
    std::vector<int> kinds(static_cast<size_t>(blocks));
    for (int b = 0; b < blocks; ++b)
    {
        // About one block in ten has no frames, which is how a host delivers parameter changes
        // without audio. The others have 1 to maxFrames.
        lengths[static_cast<size_t>(b)] = randomInt(c.random, 0, 9) == 0 ? 0 : randomInt(c.random, 1, maxFrames);
        kinds[static_cast<size_t>(b)] = randomInt(c.random, 0, 9); // 0: no outputs, 1: no context
        for (int i = randomInt(c.random, 0, 6); i > 0; --i)
        {
            Event e{};
            // Offsets stay inside the block: 64 frames give 0 to 63. The outer max keeps the range
            // valid for an empty block, where the only offset is 0.
            e.sampleOffset = randomInt(c.random, 0, std::max(lengths[static_cast<size_t>(b)] - 1, 0));
            // Three of these five types get their fields filled below. The other two go out with
            // zeroed contents, which the plug-in must tolerate.
            e.type = static_cast<uint16>(randomInt(c.random, 0, 4));
            // Channels and pitches deliberately leave the usual ranges of 0 to 15 and 0 to 127 on
            // both sides, and the tuning is sometimes not a number. The plug-in has to cope with
            // that without failing the block or spoiling the output.
            const auto channel = static_cast<int16>(randomInt(c.random, -3, 20));
            const auto pitch = static_cast<int16>(randomInt(c.random, -10, 200));
            const float tuning = randomInt(c.random, 0, 4) == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                                 : static_cast<float>(uniform(c.random, -100, 100));
            if (e.type == Event::kNoteOnEvent) e.noteOn = {channel, pitch, tuning, static_cast<float>(uniform(c.random, 0, 1)), 0, -1};
            if (e.type == Event::kNoteOffEvent) e.noteOff = {channel, pitch, 0.f, -1, tuning};
            if (e.type == Event::kPolyPressureEvent) e.polyPressure = {channel, pitch, static_cast<float>(uniform(c.random, 0, 1)), -1};
            plannedEvents[static_cast<size_t>(b)].push_back(e);
        }
        for (int i = randomInt(c.random, 0, 5); i > 0; --i)
        {
            ParamID id = 0;
            switch (randomInt(c.random, 0, 5))
            {
            // An id the plug-in really reports. The test for an empty list prevents a draw from
            // the range 0 to -1.
            case 0: id = params.empty() ? 0 : params[static_cast<size_t>(randomInt(c.random, 0, static_cast<int>(params.size()) - 1))].id; break;
            case 1: id = 200000 + static_cast<ParamID>(randomInt(c.random, 0, 2079)); break;
            case 2: id = 400000 + static_cast<ParamID>(randomInt(c.random, 0, 1)); break;
            case 3: id = static_cast<ParamID>(randomInt(c.random, 0, 0x7FFFFFFF)); break; // mostly unknown
            case 4: id = 100000 + static_cast<ParamID>(randomInt(c.random, 0, 5000)); break;
            // The largest 32-bit value, above the limit of 0x7FFFFFFF that checkParameters sets
            // for real ids.
            default: id = 0xFFFFFFFFu;
            }
            // One to three points for the same id. Their offsets are drawn independently, so they
            // can repeat or run backwards in time, and now and then a value is not a number.
            for (int p = randomInt(c.random, 1, 3); p > 0; --p)
                plannedChanges[static_cast<size_t>(b)].emplace_back(
                    id, randomInt(c.random, 0, std::max(lengths[static_cast<size_t>(b)] - 1, 0)),
                    randomInt(c.random, 0, 20) == 0 ? std::numeric_limits<double>::quiet_NaN() : uniform(c.random, 0.0, 1.0));
        }
    }
    // The job works on this function's locals by reference and leaves its results in errors and
    // fault, which are read after run returns. The second function pumps the instance.
    c.audio.run(
        [&]
        {
            // Comes before the first call to the processor, so the host context already has this
            // thread marked when the plug-in runs on it.
            HostContext::markAudioThread();
            IAudioProcessor* processor = instance.processor();
            processor->setProcessing(1);
            for (int b = 0; b < blocks; ++b)
            {
                // The two containers are reused, so without clearing, a block would receive the
                // previous block's changes and events again.
                changes.clear();
                events.clear();
                for (Event& e : plannedEvents[static_cast<size_t>(b)])
                    events.addEvent(e);
                for (const auto& [id, offset, value] : plannedChanges[static_cast<size_t>(b)])
                    changes.add(id, offset, value);
                // Built anew for each block, so nothing the plug-in writes into these structures
                // reaches the next one. The sample buffers behind outs are shared by the blocks.
                AudioBusBuffers out{};
                out.numChannels = 2;
                out.channelBuffers32 = outs;
                ProcessContext context{};
                context.state = ProcessContext::kPlaying;
                context.tempo = 120.0;
                context.timeSigNumerator = 4;
                context.timeSigDenominator = 4;
                ProcessData data{};
                data.symbolicSampleSize = kSample32;
                data.numSamples = lengths[static_cast<size_t>(b)];
                data.numOutputs = kinds[static_cast<size_t>(b)] == 0 ? 0 : 1;
                data.outputs = kinds[static_cast<size_t>(b)] == 0 ? nullptr : &out;
                // The lists are left out in fixed patterns: no changes in blocks 3, 10 and 17, no
                // events in blocks 2, 7, 12 and 17, so block 17 gets neither. What was planned for
                // a missing list is not delivered.
                data.inputParameterChanges = b % 7 == 3 ? nullptr : &changes;
                data.inputEvents = b % 5 == 2 ? nullptr : &events;
                data.processContext = kinds[static_cast<size_t>(b)] == 1 ? nullptr : &context;
                if (processor->process(data) != kResultOk) ++errors;
                // Only the first bad sample position of the run is kept, and the scan stops there.
                // Blocks without outputs are skipped because the buffers then still hold older
                // samples.
                for (int32 s = 0; fault.empty() && data.numOutputs && s < data.numSamples; ++s)
                    for (float v : {left[static_cast<size_t>(s)], right[static_cast<size_t>(s)]})
                        if (!std::isfinite(v) || std::fabs(v) > kOutputBound)
                            fault = "block " + std::to_string(b) + " sample " + std::to_string(s) + " holds " + std::to_string(v);
            }
            processor->setProcessing(0);
        },
        [&] { instance.pump(); });
    c.recorder.expect(errors == 0, what + ": process answers kResultOk", std::to_string(errors) + " blocks failed");
    c.recorder.expect(fault.empty(), what + ": every sample finite and bounded", fault);
}

void checkProcessing(Vst3CheckContext& c)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int32 block : {1, 64, 480, 4096})
        {
            const std::string what = "processing " + std::to_string(static_cast<int>(rate)) + " Hz, " +
                                     std::to_string(block) + " frames";
            auto instance = c.make(what);
            // Failing to create an instance ends the whole series, while a failed activation below
            // skips just this combination of rate and block size.
            if (!instance) return;
            if (!c.recorder.expect(instance->activate(rate, block), what + ": set-up and activation")) continue;
            // About a quarter of a second of audio, held between 4 and 200 blocks: 48000 Hz with
            // 480 frames gives 25, 44100 Hz with 1 frame would give 11025 and is cut to 200, and
            // with 4096 frames 2 is raised to 4.
            const int blocks = std::clamp(static_cast<int>(rate * 0.25 / block), 4, 200);
            processRandom(c, *instance, block, blocks, what);
            instance->deactivate();
        }
}

// Compares the saved bytes. A save that fails on either side counts as different, so two failures
// do not pass as equal.
bool sameState(Vst3Instance& a, Vst3Instance& b)
{
    std::vector<uint8_t> x, y;
    return a.saveState(x) && b.saveState(y) && x == y;
}

void checkState(Vst3CheckContext& c)
{
    auto first = c.make("state");
    // The damaged input goes to the second instance only. The first is kept unharmed as the
    // reference for the comparison at the end.
    auto second = c.make("state reload");
    if (!first || !second) return;
    std::vector<uint8_t> saved, again;
    c.recorder.expect(first->saveState(saved) && !saved.empty(), "state: save");
    c.recorder.expect(second->loadState(saved), "state: load into a fresh instance");
    // Demands that saving is repeatable to the byte, so anything that varies from one save to the
    // next would fail here.
    c.recorder.expect(second->saveState(again) && again == saved, "state: saved again, the bytes are identical");
    IComponent* component = second->component();
    c.recorder.expect(component->getState(nullptr) == kInvalidArgument && component->setState(nullptr) == kInvalidArgument,
                      "state: null streams are refused");
    Vst3MemoryStream empty;
    c.recorder.expect(component->setState(&empty) != kResultOk,
                      "state: an empty stream is refused: nothing was loaded");
    bool shortRefused = true;
    for (size_t n = 1; n <= 8; ++n)
    {
        // A prefix of the real state, so the bytes are right and only the length is wrong. The min
        // keeps the end iterator inside saved when the state is shorter than n.
        Vst3MemoryStream tiny(std::vector<uint8_t>(saved.begin(), saved.begin() + static_cast<long>(std::min(n, saved.size()))));
        shortRefused = shortRefused && component->setState(&tiny) == kInvalidArgument;
    }
    c.recorder.expect(shortRefused, "state: 1 to 8 bytes are kInvalidArgument");
    for (auto fault : {Vst3FailingStream::Fault::Seek, Vst3FailingStream::Fault::Read, Vst3FailingStream::Fault::HugeLength})
    {
        Vst3FailingStream failing(saved, fault);
        c.recorder.expect(component->setState(&failing) != kResultOk, "state: a failing stream is refused",
                          "fault " + std::to_string(static_cast<int>(fault)));
    }
    Vst3FailingStream refusing({}, Vst3FailingStream::Fault::Write);
    c.recorder.expect(component->getState(&refusing) != kResultOk, "state: a stream that refuses writing is reported");
    for (int i = 0; i < 12; ++i)
    {
        std::vector<uint8_t> bytes = saved;
        // Even rounds cut the state to between 9 bytes and its full length, as 1 to 8 were tried
        // above; this needs a saved state of at least 9 bytes. Odd rounds keep the length and
        // overwrite 32 random positions, which may coincide.
        if (i % 2 == 0)
            bytes.resize(static_cast<size_t>(randomInt(c.random, 9, static_cast<int>(bytes.size()))));
        else
            for (int k = 0; k < 32; ++k)
                bytes[static_cast<size_t>(randomInt(c.random, 0, static_cast<int>(bytes.size()) - 1))] =
                    static_cast<uint8_t>(randomInt(c.random, 0, 255));
        Vst3MemoryStream stream(bytes);
        // The answer is not judged, since altered bytes can still form a state that loads. What
        // counts is that the instance activates and plays properly afterwards.
        component->setState(&stream);
    }
    c.recorder.expect(second->activate(48000.0, 256), "state: usable after damaged streams");
    processRandom(c, *second, 256, 40, "state: after damaged streams");
    second->deactivate();
    auto third = c.make("state restore");
    if (third)
    {
        // The third instance never saw damaged bytes, so a difference from the first would point
        // to something kept outside the instance that received them.
        c.recorder.expect(third->loadState(saved) && sameState(*first, *third), "state: a damaged load left nothing behind a clean reload");
    }
}

void checkParameters(Vst3CheckContext& c)
{
    auto instance = c.make("parameters");
    if (!instance) return;
    IEditController* controller = instance->controller();
    const std::vector<Vst3ParamInfo> params = instance->params();
    c.recorder.expect(static_cast<int32>(params.size()) == controller->getParameterCount(), "parameters: every index has an info");
    std::set<ParamID> ids;
    std::vector<std::string> bad, roundTrip;
    for (const Vst3ParamInfo& p : params)
    {
        // The default is tested as not at least 0, because this form also catches a value that is
        // not a number, where a plain less-than test would not.
        if (!ids.insert(p.id).second || p.id > 0x7FFFFFFF || p.title.empty() || !(p.defaultNormalized >= 0.0) ||
            p.defaultNormalized > 1.0)
            bad.push_back(std::to_string(p.id) + " " + p.title);
        for (double x : {0.0, p.defaultNormalized, 1.0})
        {
            const double plain = controller->normalizedParamToPlain(p.id, x);
            const double back = controller->plainParamToNormalized(p.id, plain);
            String128 text{};
            ParamValue read = -1.0;
            const bool texts = controller->getParamStringByValue(p.id, x, text) == kResultOk &&
                               controller->getParamValueByString(p.id, text, read) == kResultOk;
            // A stepped parameter may land on the nearest step, at most half a step away: a step
            // count of 4 gives 0.125 plus a small margin for rounding. Continuous ones must come
            // back within 0.0001.
            const double tolerance = p.stepCount > 0 ? 0.5 / p.stepCount + 1e-6 : 1e-4;
            if (!std::isfinite(plain) || std::fabs(back - x) > tolerance || !texts)
                roundTrip.push_back(std::to_string(p.id) + " at " + std::to_string(x));
        }
    }
    c.recorder.expectNone(bad, "parameters: unique ids below 2^31, titles, defaults in 0..1");
    c.recorder.expectNone(roundTrip, "parameters: normalised-plain and value-text round trips");
    ParameterInfo info{};
    c.recorder.expect(controller->getParameterInfo(static_cast<int32>(params.size()), info) == kInvalidArgument &&
                          controller->getParameterInfo(-1, info) == kInvalidArgument,
                      "parameters: no info past the list");
    // This id lies within the range allowed for real ids, so the plug-in has to look it up and
    // cannot refuse it by size alone. The check relies on no parameter using it.
    c.recorder.expect(controller->setParamNormalized(0x7FFFFFF0u, 0.5) == kInvalidArgument,
                      "parameters: setting an unknown id is refused");
}

// One default per parameter: a host's reset gives the start-up sound in either format, so each
// parameter's VST3 default, as a plain value, is the CLAP plug-in's default of the same id.
void checkDefaultsAgainstClap(Vst3CheckContext& c, const std::string& clapPath, std::FILE* out)
{
    // Declared before the plug-in instance, so that it is destroyed after it and the code stays
    // loaded while the instance is taken down.
    ClapLibrary library;
    if (!c.recorder.expect(library.open(clapPath), "defaults: the CLAP plug-in loads", library.error())) return;
    PluginInstance clap(library, c.audio);
    if (!c.recorder.expect(clap.create(""), "defaults: the CLAP plug-in is created", clap.error())) return;
    auto instance = c.make("defaults");
    if (!instance) return;
    IEditController* controller = instance->controller();
    // Keyed by id, because the two formats need not list their parameters in the same order.
    std::map<clap_id, ParamInfo> clapParams;
    for (const ParamInfo& p : clap.params())
        clapParams[p.id] = p;
    std::vector<std::string> differ;
    size_t compared = 0;
    for (const Vst3ParamInfo& p : instance->params())
    {
        const auto other = clapParams.find(p.id);
        if (other == clapParams.end()) continue; // the MIDI controllers and the program exist in VST3 only
        ++compared;
        const ParamInfo& q = other->second;
        // The controller turns the normalised default into a plain value, the unit in which the
        // CLAP default is given.
        const double plain = controller->normalizedParamToPlain(p.id, p.defaultNormalized);
        // VST3 carries the value normalised in single precision; a stepped value to its step
        const double tolerance = p.stepCount > 0 ? 0.5 : 1e-5 * std::max(1.0, std::fabs(q.max - q.min));
        // Written as a negated comparison so that a result that is not a number counts as a
        // difference. For a continuous range of 20000 the tolerance is 0.2, and for ranges up to 1
        // it stays at 0.00001.
        if (!(std::fabs(plain - q.def) <= tolerance))
            differ.push_back(std::to_string(p.id) + " " + p.title + ": VST3 " + std::to_string(plain) + ", CLAP " +
                             std::to_string(q.def));
    }
    // With unique VST3 ids, the numbers agree only if each CLAP id was met once; a CLAP parameter
    // without a counterpart leaves compared too small.
    c.recorder.expect(compared == clapParams.size(), "defaults: every CLAP parameter has a VST3 twin");
    c.recorder.expectNone(differ, "defaults: each parameter's VST3 default is its CLAP default");
    std::fprintf(out, "compared the defaults of %zu parameters with %s's (%zu VST3 parameters, %zu CLAP)\n",
                 compared, clapPath.c_str(), instance->params().size(), clapParams.size());
}

void checkHostName(Vst3CheckContext& c)
{
    struct Case
    {
        const char* name;
        bool programs;
    };
    // The first two names differ only in case and must both hide the programs. The third merely
    // begins with the same word and must not, so a plug-in has to compare the whole name and
    // ignore case.
    for (const Case& k : {Case{"Cubase", false}, Case{"cubase", false}, Case{"Cubase Pro", true}, Case{"q3host", true}})
    {
        auto instance = c.make(std::string("host name ") + k.name, k.name);
        if (!instance) return;
        auto* units = queryVst3<IUnitInfo>(instance->component());
        bool programParameter = false;
        for (const Vst3ParamInfo& p : instance->params())
            programParameter = programParameter || (p.flags & ParameterInfo::kIsProgramChange);
        // The program list and the program change parameter have to appear or vanish together; one
        // without the other fails.
        c.recorder.expect(units && (units->getProgramListCount() == 1) == k.programs && programParameter == k.programs,
                          std::string("host name \"") + k.name + "\": program list and parameter " +
                              (k.programs ? "offered" : "withheld"));
        // The query added a reference, which has to go back before the instance is destroyed at
        // the end of the round.
        if (units) units->release();
    }
}

} // namespace

CheckReport Vst3Checks::check(const HostOptions& options, std::FILE* out)
{
    CheckRecorder recorder(out);
    Vst3Library library;
    if (!recorder.expect(library.open(options.plugin), "entry: the bundle loads", library.error())) return recorder.report();
    // Declared after the library, so the thread object is destroyed before the library is.
    AudioThread audio;
    std::mt19937_64 random(options.seed);
    Vst3CheckContext c{library, audio, random, recorder};
    checkFactory(c);
    checkUnknownIds(c);
    // At least one round, even if the options ask for none.
    checkLifecycle(c, std::max(options.instances, 1));
    checkInterfaces(c);
    checkBuses(c);
    checkProcessing(c);
    checkState(c);
    checkParameters(c);
    // The two optional checks draw no random numbers and run last, so switching them on or off
    // does not change the random input of the others.
    if (options.hostNameCheck) checkHostName(c);
    if (!options.compare.empty()) checkDefaultsAgainstClap(c, options.compare, out);
    return recorder.report();
}

// The result is whatever printSummary returns for the finished report.
int Vst3Checks::run(const HostOptions& options, std::FILE* out)
{
    return check(options, out).printSummary(options.plugin, out);
}

} // namespace q3host
