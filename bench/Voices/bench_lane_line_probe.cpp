// Which cache lines cross cores on every block when four lanes render the voices. Sixteen held
// heavy voices (as bench_lanes_against_ceiling holds them) on a host pool of four lanes. The pages
// of one kind of memory are closed for a phase of each block; a touch faults, is logged with its
// instruction, thread and block, and its instruction is stepped once with the page open. Modes:
//   0 after the join: the voices' own memory (each voice's record, channel buffers, rows and gate
//     flags, its copy of the modules' voice data) from the join to the block's end;
//   1 before the hand-over: the same, from the block's start to the pool's request;
//   2 the engine's shared block (its record, rows, channels, gate flags and the module data)
//     throughout: lines the audio thread writes outside the request that the lanes then touch;
//   3 the pages where two voices' copies of the voice data meet, in the request: lines that two
//     threads touch, one of them writing, in one block;
//   4 the voice circuit's own object, its lanes' task lists and its voice entries throughout: the
//     schedule's fields the audio thread writes that the lanes then read.
// The report names each instruction (addr2line) with the kind of memory, its lines, and how often
// it read or wrote there. The VM this was written on has no hardware counters, so this stands in
// for a cache-to-cache profile. A diagnostic, not a speed figure: closed pages make every block
// slow, so the lanes' chooser tries one lane often, and only blocks that went to the pool count.

#include "Engine/Midi/HB_MidiEvent.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Voices/Circuits/HB_ManagedGlobalData.h"
#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include "Shared/BenchHeldVoices.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <map>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <tuple>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr uintptr_t kPage = 4096;
constexpr int32_t kRate = 48000;
constexpr int32_t kVoices = 16;
constexpr int32_t kBlock = 64;
constexpr int32_t kPooledBlocks = 50; // blocks that went to the pool, to log
constexpr int32_t kMostBlocks = 4000;

enum Mode : int
{
    kAfterJoin,
    kBeforeHandOver,
    kSharedBlock,
    kVoiceEdges,
    kCircuitObject
};

struct Range
{
    uintptr_t begin, end;
    const char* kind;
};

struct Touch
{
    uintptr_t rip, caller, address; // caller: the word at the stack's top, for a leaf in libc
    pid_t thread;
    int32_t block;
    bool write;
    bool inRequest;
};

constexpr int32_t kMostTouches = 1 << 20;
Touch gTouches[kMostTouches];
std::atomic<int32_t> gTouchCount{0};
std::vector<Range> gRanges;    // fixed while armed
std::vector<uintptr_t> gPages; // sorted, the pages closed while armed
std::atomic<bool> gArmed{false};
std::atomic<bool> gInRequest{false};
std::atomic<int32_t> gBlock{0};
Mode gMode = kAfterJoin;
thread_local uintptr_t tOpened[16];
thread_local int32_t tOpenedCount = 0;

bool isClosedPage(uintptr_t page)
{
    return std::binary_search(gPages.begin(), gPages.end(), page);
}

const Range* rangeOf(uintptr_t address)
{
    for (const Range& r : gRanges)
        if (address >= r.begin && address < r.end) return &r;
    return nullptr;
}

void onFault(int, siginfo_t* info, void* context)
{
    auto* uc = static_cast<ucontext_t*>(context);
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    const uintptr_t page = address & ~(kPage - 1);
    if (!isClosedPage(page))
    {
        signal(SIGSEGV, SIG_DFL); // a real fault: the instruction faults again and ends the program
        return;
    }
    if (rangeOf(address))
        if (const int32_t at = gTouchCount.fetch_add(1, std::memory_order_relaxed); at < kMostTouches)
            gTouches[at] = Touch{static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]),
                                 *reinterpret_cast<const uintptr_t*>(uc->uc_mcontext.gregs[REG_RSP]),
                                 address,
                                 gettid(),
                                 gBlock.load(std::memory_order_relaxed),
                                 (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0,
                                 gInRequest.load(std::memory_order_relaxed)};
    mprotect(reinterpret_cast<void*>(page), kPage, PROT_READ | PROT_WRITE);
    // another thread's step may have closed the page again before this instruction ran
    if (std::find(tOpened, tOpened + tOpenedCount, page) == tOpened + tOpenedCount && tOpenedCount < 16)
        tOpened[tOpenedCount++] = page;
    uc->uc_mcontext.gregs[REG_EFL] |= 0x100; // one step, then the trap closes the page again
}

void onStep(int, siginfo_t*, void* context)
{
    auto* uc = static_cast<ucontext_t*>(context);
    uc->uc_mcontext.gregs[REG_EFL] &= ~0x100;
    if (gArmed.load(std::memory_order_relaxed))
        for (int32_t k = 0; k < tOpenedCount; ++k)
            mprotect(reinterpret_cast<void*>(tOpened[k]), kPage, PROT_NONE);
    tOpenedCount = 0;
}

void setPages(int protection)
{
    for (uintptr_t page : gPages)
        mprotect(reinterpret_cast<void*>(page), kPage, protection);
}

void addRange(const void* begin, size_t bytes, const char* kind)
{
    const auto b = reinterpret_cast<uintptr_t>(begin);
    gRanges.push_back(Range{b, b + bytes, kind});
}

void addPages(uintptr_t begin, uintptr_t end)
{
    for (uintptr_t page = begin & ~(kPage - 1); page < end; page += kPage)
        gPages.push_back(page);
}

// The pages each mode closes, and in which phase: the request's (modes 0, 1: outside, 3: inside)
// or both (2).
bool closedInRequest()
{
    return gMode == kSharedBlock || gMode == kVoiceEdges || gMode == kCircuitObject;
}
bool closedAfterJoin()
{
    return gMode == kAfterJoin || gMode == kSharedBlock || gMode == kCircuitObject;
}
bool closedAtStart()
{
    return gMode == kBeforeHandOver || gMode == kSharedBlock || gMode == kCircuitObject;
}

// The caller and three threads take the request's tasks, as a host's pool would.
class ProbePool
{
  public:
    ProbePool()
    {
        for (int lane = 1; lane < 4; ++lane)
            mThreads.emplace_back([this] { loop(); });
    }
    ~ProbePool()
    {
        mQuit.store(true);
        mGeneration.fetch_add(1);
        for (std::thread& t : mThreads)
            t.join();
    }
    bool run(Quenta3_AudioMan& engine, uint32_t tasks) noexcept
    {
        const bool armed = gArmed.load();
        pooled = true;
        if (armed) setPages(closedInRequest() ? PROT_NONE : PROT_READ | PROT_WRITE);
        gInRequest.store(true);
        mEngine = &engine;
        mTasks = tasks;
        mNext.store(0);
        mDone.store(0);
        mGeneration.fetch_add(1, std::memory_order_release);
        take();
        while (mDone.load(std::memory_order_acquire) < 3)
            ;
        gInRequest.store(false);
        if (armed) setPages(closedAfterJoin() ? PROT_NONE : PROT_READ | PROT_WRITE);
        return true;
    }
    bool pooled = false; // the block handed voices to the pool

  private:
    void loop() noexcept
    {
        uint32_t seen = 0;
        for (;;)
        {
            while (mGeneration.load(std::memory_order_acquire) == seen)
                ;
            seen = mGeneration.load(std::memory_order_acquire);
            if (mQuit.load()) return;
            take();
            mDone.fetch_add(1, std::memory_order_release);
        }
    }
    void take() noexcept
    {
        for (uint32_t i = mNext.fetch_add(1); i < mTasks; i = mNext.fetch_add(1))
            mEngine->exec(i);
    }
    std::vector<std::thread> mThreads;
    std::atomic<uint32_t> mGeneration{0};
    std::atomic<uint32_t> mNext{0};
    std::atomic<int> mDone{0};
    std::atomic<bool> mQuit{false};
    Quenta3_AudioMan* mEngine = nullptr;
    uint32_t mTasks = 0;
};

const uint8_t* voiceCopies(HB_SimpleBufferedVoiceCircuit& circuit)
{
    HB_AudioObject* first = HB_AudioObject::asModule(circuit.getFirstChild());
    return first ? static_cast<const uint8_t*>(first->getVoiceData(0)) : nullptr;
}

void collectVoiceRanges(HB_SimpleBufferedVoiceCircuit& circuit)
{
    const int64_t stride = circuit.getVoiceDataStride();
    const uint8_t* copies = voiceCopies(circuit);
    for (int32_t v = 0; v < circuit.getNumVoices(); ++v)
    {
        auto* g = static_cast<ManagedGlobalData*>(circuit.getVoiceGlobalData(v));
        if (!g) continue;
        addRange(g, sizeof(ManagedGlobalData), "record");
        addRange(g->channel(0), static_cast<size_t>(g->getChannelBufferCount()) * 64 * 4, "channels");
        addRange(g->modSignals, static_cast<size_t>(g->getSignalCapacity()) * 64, "rows");
        addRange(g->gateFlags, static_cast<size_t>(g->getSignalCapacity()) * 4, "gates");
        if (copies) addRange(copies + v * stride, static_cast<size_t>(stride), "voicedata");
    }
    if (gMode == kVoiceEdges)
    {
        for (int32_t v = 1; copies && v < circuit.getNumVoices(); ++v)
            gPages.push_back(reinterpret_cast<uintptr_t>(copies + v * stride) & ~(kPage - 1));
        return;
    }
    for (const Range& r : gRanges)
        addPages(r.begin, r.end);
}

void collectSharedRanges(Quenta3_AudioMan& engine, HB_SimpleBufferedVoiceCircuit& circuit)
{
    const globalData& g = *engine.getGlobalData();
    const uint8_t* copies = voiceCopies(circuit);
    addRange(&g, sizeof(globalData), "g");
    addRange(g.modSignals, static_cast<size_t>(g.modSignalCount) * 64, "grows");
    addRange(g.busScratch, static_cast<size_t>(g.numChannels) * 256, "gbus");
    addRange(g.gateFlags, static_cast<size_t>(g.modSignalCount) * 4, "ggates");
    const auto* afterGates = reinterpret_cast<const uint8_t*>(g.gateFlags + g.modSignalCount);
    addRange(afterGates, static_cast<size_t>(copies - afterGates), "moduledata");
    addPages(reinterpret_cast<uintptr_t>(&g), reinterpret_cast<uintptr_t>(copies));
}

void collectCircuitRanges(HB_SimpleBufferedVoiceCircuit& circuit)
{
    addRange(&circuit, sizeof(circuit), "circuit");
    if (HB_AbstractBufferedVoiceCircuit::WorkerTask* tasks = circuit.getTask(0))
        addRange(tasks, sizeof(*tasks) * static_cast<size_t>(circuit.getNumTasks()), "tasks");
    if (const auto& entries = circuit.getVoiceEntries(); !entries.empty())
        addRange(entries.data(), sizeof(entries[0]) * entries.size(), "entries");
    for (const Range& r : gRanges)
        addPages(r.begin, r.end);
}

// Blocks until kPooledBlocks went to the pool; the touches of the others are dropped.
int32_t renderArmed(Quenta3_AudioMan& engine, ProbePool& pool, std::vector<float>& left,
                    std::vector<float>& right)
{
    globalData& g = *engine.getGlobalData();
    int32_t pooled = 0;
    int32_t blocks = 0;
    gArmed.store(true);
    for (; blocks < kMostBlocks && pooled < kPooledBlocks; ++blocks)
    {
        g.numSamples = kBlock;
        g.outputs[0] = left.data();
        g.outputs[1] = right.data();
        const int32_t mark = gTouchCount.load();
        gBlock.fetch_add(1);
        pool.pooled = false;
        if (closedAtStart()) setPages(PROT_NONE);
        engine.render();
        setPages(PROT_READ | PROT_WRITE);
        if (!pool.pooled) gTouchCount.store(mark);
        pooled += pool.pooled ? 1 : 0;
    }
    gArmed.store(false);
    std::printf("%d of %d blocks went to the pool\n", pooled, blocks);
    return pooled;
}

void render(Quenta3_AudioMan& engine, int32_t blocks, std::vector<float>& left, std::vector<float>& right)
{
    globalData& g = *engine.getGlobalData();
    for (int32_t b = 0; b < blocks; ++b)
    {
        g.numSamples = kBlock;
        g.outputs[0] = left.data();
        g.outputs[1] = right.data();
        engine.render();
    }
}

// "function  file:line" of each offset in this program, by addr2line; the offset where it fails.
std::map<uintptr_t, std::string> nameOffsets(const std::vector<uintptr_t>& offsets)
{
    std::map<uintptr_t, std::string> names;
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1); // the shell's is not ours
    const std::string program = length > 0 ? std::string(self, static_cast<size_t>(length)) : "";
    for (size_t at = 0; at < offsets.size(); at += 200)
    {
        std::string command = "addr2line -f -C -e '" + program + "'";
        const size_t end = std::min(offsets.size(), at + 200);
        for (size_t i = at; i < end; ++i)
        {
            char hex[32];
            std::snprintf(hex, sizeof hex, " 0x%lx", static_cast<unsigned long>(offsets[i]));
            command += hex;
        }
        FILE* out = popen(command.c_str(), "r");
        char function[512], line[512];
        for (size_t i = at; out && i < end && std::fgets(function, sizeof function, out) &&
                            std::fgets(line, sizeof line, out);
             ++i)
        {
            std::string f(function), l(line);
            f.pop_back();
            l.pop_back();
            names[offsets[i]] = f.substr(0, 60) + "  " + l.substr(l.rfind('/') + 1);
        }
        if (out) pclose(out);
    }
    for (uintptr_t offset : offsets)
        if (!names.count(offset)) names[offset] = std::to_string(offset);
    return names;
}

void reportTouches(pid_t audioThread)
{
    Dl_info self{};
    dladdr(reinterpret_cast<void*>(&reportTouches), &self);
    const auto base = reinterpret_cast<uintptr_t>(self.dli_fbase);
    const int32_t n = std::min(gTouchCount.load(), kMostTouches);
    // who, what kind, read or write, instruction -> touches, lines
    using Key = std::tuple<std::string, std::string, bool, uintptr_t>;
    std::map<Key, std::pair<int64_t, std::vector<uintptr_t>>> counts;
    std::vector<uintptr_t> offsets;
    for (int32_t i = 0; i < n; ++i)
    {
        const Touch& t = gTouches[i];
        const Range* r = rangeOf(t.address);
        Dl_info where{};
        const bool own = dladdr(reinterpret_cast<void*>(t.rip), &where) && where.dli_fbase == self.dli_fbase;
        const uintptr_t offset = (own ? t.rip : t.caller) - base;
        const std::string who = t.thread == audioThread ? (t.inRequest ? "lane 0" : "audio") : "worker";
        auto& entry = counts[{who, r->kind, t.write, offset}];
        ++entry.first;
        const uintptr_t line = (t.address - r->begin) / 64;
        if (std::find(entry.second.begin(), entry.second.end(), line) == entry.second.end())
            entry.second.push_back(line);
        offsets.push_back(offset);
    }
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    const std::map<uintptr_t, std::string> names = nameOffsets(offsets);
    std::printf("%d touches\n", n);
    for (const auto& [key, entry] : counts)
    {
        std::vector<uintptr_t> lines = entry.second;
        std::sort(lines.begin(), lines.end());
        std::printf("  %-6s %-10s %-5s %7ld touches, %3zu lines (%lu..%lu)  %s\n", std::get<0>(key).c_str(),
                    std::get<1>(key).c_str(), std::get<2>(key) ? "write" : "read",
                    static_cast<long>(entry.first), lines.size(), static_cast<unsigned long>(lines.front()),
                    static_cast<unsigned long>(lines.back()), names.at(std::get<3>(key)).c_str());
    }
}

// Lines written by one thread and touched by another in the same block.
int32_t sharedLineBlocks()
{
    const int32_t n = std::min(gTouchCount.load(), kMostTouches);
    std::map<std::pair<uintptr_t, int32_t>, std::vector<std::pair<pid_t, bool>>> touches; // line, block
    for (int32_t i = 0; i < n; ++i)
        touches[{gTouches[i].address / 64, gTouches[i].block}].push_back(
            {gTouches[i].thread, gTouches[i].write});
    int32_t shared = 0;
    for (const auto& [key, list] : touches)
    {
        bool found = false;
        for (const auto& [writer, wrote] : list)
            for (const auto& [other, _] : list)
                found = found || (wrote && other != writer);
        shared += found ? 1 : 0;
    }
    return shared;
}

// state.range(0): the mode.
void BM_LaneLineProbe(benchmark::State& state)
{
    gMode = static_cast<Mode>(state.range(0));
    gRanges.clear();
    gPages.clear();
    gTouchCount.store(0);
    ProbePool pool;
    std::unique_ptr<Quenta3_AudioMan> engine = benchsupport::heldVoicesEngine(
        kRate, 48.f,
        [&pool](Quenta3_AudioMan& e)
        {
            Quenta3_AudioMan* self = &e;
            e.requestExec = [&pool, self](uint32_t n) { return pool.run(*self, n); };
        });
    std::vector<float> left(kBlock), right(kBlock);
    render(*engine, kRate / kBlock, left, right); // the parameters settle, the start-up fade passes
    for (int32_t k = 0; k < kVoices; ++k)
        engine->queueMidiEventFields(kMidiEventNoteOn, 0, 0, static_cast<float>(36 + 3 * k), 100.f);
    HB_SimpleBufferedVoiceCircuit* circuit = engine->getVoiceCircuit();
    circuit->getExtraCells()[HB_AbstractBufferedVoiceCircuit::kCellMultiCore] = 1;
    render(*engine, kRate / kBlock, left, right); // past the attack
    if (gMode == kSharedBlock)
        collectSharedRanges(*engine, *circuit);
    else if (gMode == kCircuitObject)
        collectCircuitRanges(*circuit);
    else
        collectVoiceRanges(*circuit);
    std::sort(gRanges.begin(), gRanges.end(),
              [](const Range& a, const Range& b) { return a.begin < b.begin; });
    std::sort(gPages.begin(), gPages.end());
    gPages.erase(std::unique(gPages.begin(), gPages.end()), gPages.end());
    struct sigaction fault
    {
    }, step{}, keptFault{}, keptStep{};
    fault.sa_sigaction = onFault;
    fault.sa_flags = SA_SIGINFO;
    step.sa_sigaction = onStep;
    step.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &fault, &keptFault);
    sigaction(SIGTRAP, &step, &keptStep);
    for (auto _ : state)
        renderArmed(*engine, pool, left, right);
    sigaction(SIGSEGV, &keptFault, nullptr);
    sigaction(SIGTRAP, &keptStep, nullptr);
    std::printf("mode %d, voice data stride %ld bytes\n", static_cast<int>(gMode),
                static_cast<long>(circuit->getVoiceDataStride()));
    reportTouches(gettid());
    if (gMode == kVoiceEdges || gMode == kCircuitObject)
        std::printf("lines shared in a block: %d line-blocks\n", sharedLineBlocks());
    engine.reset();
}
BENCHMARK(BM_LaneLineProbe)
    ->DenseRange(kAfterJoin, kCircuitObject)
    ->ArgName("mode")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
