// The patch text reader: which parameters a text sets, how its lines are cut and cleaned, the
// header keys, module sections, locks, meta block, directives and nesting.

#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Patch/HB_ModSourceTables.h"
#include "PatchReaderTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using patchtest::floatParam;
using patchtest::intParam;

// Osc1: Cut, Mode (named), Lck (locked), Inst (instance setting), Alt (alias "Old"), Txt (text
// value), Blob (bytes), Ref (reference). Env1: Att. 4in11: G. OSC1: V.
struct ReaderRig
{
    // The four modules are built in a callback that pe calls while it sets up the engine. Osc1 and
    // OSC1 differ only in case, and each has parameters the other lacks, so a lookup that mixed
    // them up would show.
    ReaderRig()
        : pe(
              [this](enginetest::TestAudioMan& e)
              {
                  // The order of this list matters, because tests and the next call address a
                  // parameter by its position: Cut is 0, Mode 1, Txt 5, Ref 7. A new entry belongs
                  // at the end, or those numbers must move with it.
                  osc = new patchtest::PatchModule(
                      &e, "Osc1: Oscillator 1",
                      {floatParam("Cut", -12, 12, 0), intParam("Mode", 0, 2, 0),
                       floatParam("Lck", 0, 10, 0, kParamFlagLocked),
                       intParam("Inst", 0, 9, 0, kParamFlagNoPreset),
                       floatParam("Alt", 0, 10, 0).withAlias("Old"), patchtest::textParam("Txt", 32, 0x4000),
                       patchtest::bytesParam("Blob", 16), patchtest::targetParam("Ref")});
                  // One name for each value of Mode's range 0 to 2, so a text that names 'Saw'
                  // gives 1 and 'Square Wave' gives 2.
                  osc->nameOptions(1, {"Sine", "Saw", "Square Wave"});
                  e.addModule(osc);
                  env = new patchtest::PatchModule(&e, "Env1: Envelope 1", {floatParam("Att", 0, 10, 1)}, 2);
                  e.addModule(env);
                  e.addModule(new patchtest::PatchModule(&e, "4in11: Four In", {floatParam("G", 0, 10, 0)}));
                  e.addModule(
                      new patchtest::PatchModule(&e, "OSC1: Old Oscillator", {floatParam("V", 0, 10, 0)}));
              })
    {
    }
    float value(const char* module, const char* name) { return pe.value(module, name); }
    void set(const char* module, const char* name, float v) { pe.set(module, name, v); }
    // Mode 0 is an ordinary load, which leaves locked and instance parameters alone. Mode 1 is a
    // restore, which sets them too, and mode 2 reads a module preset into the selected module.
    void read(const std::string& text, int32_t mode = 0) { pe.read(text, mode); }

    // Both pointers stand before pe because the callback given to pe fills them. Members are
    // initialised in the order of their declaration, so with pe first the nullptr initialisers
    // would run afterwards and wipe what the callback had stored.
    patchtest::PatchModule* osc = nullptr;
    patchtest::PatchModule* env = nullptr;
    patchtest::PatchEngine pe;
};

} // namespace

// Every start value differs from its default (Cut 0, Mode 0, Att 1), so each expected number tells
// whether a parameter was kept, reset or set by the text.
TEST(PatchReader, UnnamedParametersGetDefaultsOnlyAfterTheFirstSection)
{
    struct Case
    {
        const char* text;
        float cut, mode, attack; // expected after the read, from Cut 5, Mode 2, Att 3
    };
    // In the fourth case Cut ends at 0 and not at 1.5: the line stands before any section and so
    // names no parameter, while "yes" alone is enough to reset all three.
    const Case cases[] = {
        {"#cm=Osc1\nCut=1.5\n", 1.5f, 0.f, 1.f},                   // named one set, the rest reset
        {"#defaults=no\n#cm=Osc1\nCut=1.5\n", 1.5f, 2.f, 3.f},     // "no" keeps the rest
        {"#cm=Osc1\n#defaults=no\nCut=1.5\n", 1.5f, 2.f, 3.f},     // also after the first section
        {"#defaults=no\n#defaults=yes\nCut=1.5\n", 0.f, 0.f, 1.f}, // "yes" resets, without a section too
        {"#HB=Quenta3\nCut=4\nMode=1\n", 5.f, 2.f, 3.f},           // no section: nothing changes
        {"", 5.f, 2.f, 3.f},
    };
    for (const Case& c : cases)
    {
        // A new rig for each case, so that nothing set or reset by one text reaches the next.
        ReaderRig rig;
        rig.set("Osc1", "Cut", 5.f);
        rig.set("Osc1", "Mode", 2.f);
        rig.set("Env1", "Att", 3.f);
        rig.read(c.text);
        EXPECT_FLOAT_EQ(rig.value("Osc1", "Cut"), c.cut) << c.text;
        EXPECT_FLOAT_EQ(rig.value("Osc1", "Mode"), c.mode) << c.text;
        EXPECT_FLOAT_EQ(rig.value("Env1", "Att"), c.attack) << c.text;
    }
}

TEST(PatchReader, BlanksOutsideQuotesAreDroppedAndCommentsSkipped)
{
    ReaderRig rig;
    // After cleaning, the third line is "Cut=-1.5". The block comment spans a line break and hides
    // both Att=9 and Cut=7, which would otherwise change the expected values. The "\r\n" after
    // Env1 must end the line without leaving a stray character in the section key.
    rig.read("#defaults=no\n# cm = Osc1\n  Cut = - 1 . 5 \t\nMode = 'Square Wave'   // Mode=1\n"
             "/* Att=9\nCut=7 */ Alt=2\n#cm=Env1\r\nAtt=4/*unterminated\nAtt=8\n");
    EXPECT_FLOAT_EQ(rig.value("Osc1", "Cut"), -1.5f);
    EXPECT_FLOAT_EQ(rig.value("Osc1", "Mode"), 2.f) << "the quoted name keeps its blank";
    EXPECT_FLOAT_EQ(rig.value("Osc1", "Alt"), 2.f) << "text after a comment belongs to the line";
    EXPECT_FLOAT_EQ(rig.value("Env1", "Att"), 4.f) << "an unterminated comment runs to the end";
}

TEST(PatchReader, OptionNamesNotInTheListGiveZero)
{
    ReaderRig rig;
    // Mode starts at 2, so the 0 expected below can only come from a write. An unknown option name
    // is not ignored, it sets the parameter to 0.
    rig.set("Osc1", "Mode", 2.f);
    rig.read("#defaults=no\n#cm=Osc1\nMode='Triangle'\n");
    EXPECT_FLOAT_EQ(rig.value("Osc1", "Mode"), 0.f);
    // Set to 2 once more, so the 1 expected below cannot be left over from the read before.
    rig.set("Osc1", "Mode", 2.f);
    rig.read("#defaults=no\n#cm=Osc1\nMode='Saw\n"); // no closing quote: the rest of the line is the name
    EXPECT_FLOAT_EQ(rig.value("Osc1", "Mode"), 1.f);
}

TEST(PatchReader, LongLineIsCutAfter251CharactersAndGoesOnAfterOneSkipped)
{
    ReaderRig rig;
    // "Cut=2.5" has 7 characters and 244 zeros fill it up to 251. Trailing zeros leave the number
    // at 2.5, so the value is right although the line is cut. If the X were not passed over, the
    // next line would be "XMode=2" and Mode would stay 0. Alt=3 shows that reading goes on
    // normally after the next line break.
    std::string line = "Cut=2.5";
    line += std::string(251 - line.size(), '0'); // 251 significant characters
    line += "X";                                 // passed over
    line += "Mode=2";                            // read as a line of its own
    rig.read("#defaults=no\n#cm=Osc1\n" + line + "\nAlt=3\n");
    EXPECT_FLOAT_EQ(rig.value("Osc1", "Cut"), 2.5f);
    EXPECT_FLOAT_EQ(rig.value("Osc1", "Mode"), 2.f);
    EXPECT_FLOAT_EQ(rig.value("Osc1", "Alt"), 3.f);
}

// Mode is 0 in a new rig and the texts switch the defaults off, so an expected 2 means that the
// line after the marker was read and 0 that it was not.
TEST(PatchReader, MarkerEndsTheLineReading)
{
    struct Case
    {
        const char* text;
        float cut;
        float mode;
    };
    // In the second case the value in front of the marker still counts: "Cut=1$$$$12" sets Cut to
    // 1, and the 12 behind the marker does not become part of the number.
    const Case cases[] = {
        {"#defaults=no\n#cm=Osc1\nCut=1\n$$$$\nMode=2\n", 1.f, 0.f},
        {"#defaults=no\n#cm=Osc1\nCut=1$$$$12\nMode=2\n", 1.f, 0.f},
        {"#defaults=no\n#cm=Osc1\nCut=1$\nMode=2\n", 1.f, 2.f},   // a single "$" is dropped
        {"#defaults=no\n#cm=Osc1\nCut=1$$$\nMode=2\n", 1.f, 0.f}, // "$$" before the end ends it
    };
    for (const Case& c : cases)
    {
        ReaderRig rig;
        rig.read(c.text);
        EXPECT_FLOAT_EQ(rig.value("Osc1", "Cut"), c.cut) << c.text;
        EXPECT_FLOAT_EQ(rig.value("Osc1", "Mode"), c.mode) << c.text;
    }
}

// The same text is read as a load and as a restore. Cut carries no flag and must become 1 in both
// modes, which shows that in mode 0 the other two lines were skipped one by one and the section
// was still read.
TEST(PatchReader, LockedAndInstanceParametersAreSetOnlyByARestore)
{
    for (int32_t mode : {0, 1})
    {
        ReaderRig rig;
        rig.read("#cm=Osc1\nLck=4\nInst=3\nCut=1\n", mode);
        EXPECT_FLOAT_EQ(rig.value("Osc1", "Lck"), mode == 1 ? 4.f : 0.f) << mode;
        EXPECT_FLOAT_EQ(rig.value("Osc1", "Inst"), mode == 1 ? 3.f : 0.f) << mode;
        EXPECT_FLOAT_EQ(rig.value("Osc1", "Cut"), 1.f);
    }
}

TEST(PatchReader, LockLinesLockInARestoreAndAnUnknownOneStopsTheReading)
{
    ReaderRig rig;
    // The index counts over the parameters of the whole engine, not within Osc1, and stays the
    // same between the reads.
    const int32_t cut = rig.pe.index("Osc1", "Cut");
    rig.read("#cm=Osc1\n#lock=Osc1:Cut\n", 0);
    // In mode 0 the line has no effect on the flag. The same text in mode 1 below sets it.
    EXPECT_EQ(rig.pe.paraMan().getParameterRecord(cut)->flags & kParamFlagLocked, 0u);
    rig.read("#cm=Osc1\n#lock=Osc1:Cut\n", 1);
    EXPECT_NE(rig.pe.paraMan().getParameterRecord(cut)->flags & kParamFlagLocked, 0u);

    LogCapture log;
    // Alt tells how far the reading came: the first line sets 1, the lock names a parameter that
    // does not exist, and the second Alt line would have made it 2.
    rig.read("#defaults=no\n#cm=Osc1\nAlt=1\n#lock=Osc1:Nope\nAlt=2\n", 1);
    EXPECT_TRUE(log.contains("#lock, no Param found : 'Osc1:Nope'"));
    EXPECT_FLOAT_EQ(rig.value("Osc1", "Alt"), 1.f) << "no line after the failed lock is read";
}

TEST(PatchReader, LegacyKeysAndAliasesFindTheirParameters)
{
    ReaderRig rig;
    // The keys "M4>11" and "COsc1" lead to the modules 4in11 and OSC1, and "Old" is an alias of
    // Alt. Cut=9 lies within the range of Osc1's Cut, so it would show there if the section before
    // stayed selected after the unknown key.
    rig.read("#defaults=no\n#cm=M4>11\nG=3\n#cm=COsc1\nV=2\n#cm=Osc1\nOld=5\n#cm=Nowhere\nCut=9\n");
    EXPECT_FLOAT_EQ(rig.value("4in11", "G"), 3.f);
    EXPECT_FLOAT_EQ(rig.value("OSC1", "V"), 2.f);
    EXPECT_FLOAT_EQ(rig.value("Osc1", "Alt"), 5.f);
    EXPECT_FLOAT_EQ(rig.value("Osc1", "Cut"), 0.f) << "the lines of an unknown module are ignored";
}

TEST(PatchReader, ComplexValuesFromQuotesAndChunks)
{
    ReaderRig rig;
    LogCapture log;
    // A quoted value is taken as the text itself, while a bare number refers to a chunk. This text
    // brings no chunks, so Blob=3 finds none, and x is no number at all. Both cases are logged and
    // the reading goes on.
    rig.read("#defaults=no\n#cm=Osc1\nTxt='hello world'\nBlob=3\nBlob=x\n");
    // Position 5 is Txt in the list of the rig.
    EXPECT_EQ(rig.osc->text(5), "hello world");
    EXPECT_TRUE(log.contains("k_VariableList 'hello world' - 11"));
    EXPECT_TRUE(log.contains("CHUNK IS NULL - Osc1: Oscillator 1 Blob"));
    EXPECT_TRUE(log.contains("CHUNK INDEX UNDEFINED - 'x'"));
}

// A reference is stored as the engine-wide index of its target, held in a float. The words
// none:assigned stand for no target and give -1.
TEST(PatchReader, ReferencesNameModuleAndParameter)
{
    ReaderRig rig;
    const int32_t attack = rig.pe.index("Env1", "Att");
    rig.read("#defaults=no\n#cm=Osc1\nRef=Env1:Att\n");
    EXPECT_FLOAT_EQ(rig.value("Osc1", "Ref"), static_cast<float>(attack));
    rig.read("#defaults=no\n#cm=Osc1\nRef=none:assigned\n");
    EXPECT_FLOAT_EQ(rig.value("Osc1", "Ref"), -1.f);
    // Ref is -1 before this read, so finding the index again proves that the line with the doubled
    // colon was understood. The second line has no colon and must leave that value as it is.
    rig.read(
        "#defaults=no\n#cm=Osc1\nRef=Env1::Att\nRef=EnvAtt\n"); // a doubled colon is cut out; none: nothing
    EXPECT_FLOAT_EQ(rig.value("Osc1", "Ref"), static_cast<float>(attack));
}

TEST(PatchReader, MetaBlockIsReadAndConvertedByItsMarker)
{
    struct Case
    {
        std::string text;
        std::string author;
        std::string usage;
    };
    // The escapes are resolved in the value: \' becomes a plain quote and \n becomes a carriage
    // return. The case of the marker's first letter chooses the character set: after "@meta" the
    // single byte 8E is converted to the two UTF-8 bytes C3 A9, after "@Meta" the bytes are kept
    // as they are.
    const Case cases[] = {
        {"/*@Meta\n\nAuthor:\n'Ann\\'s'\n\nUsage:\n'two\\nlines'\n\n*/\n#cm=Osc1\nCut=1\n", "Ann's",
         "two\rlines"},
        {"/*@meta\n\nAuthor:\n'Ren\x8e'\n\n*/\n", "Ren\xc3\xa9", ""},     // Mac Roman from an older writer
        {"/*@Meta\n\nAuthor:\n'Ren\xc3\xa9'\n\n*/\n", "Ren\xc3\xa9", ""}, // already UTF-8
        {"/*@Meta\n\nAuthor:\n'open\n\n*/\n", "", ""},                    // no closing quote: absent
    };
    for (const Case& c : cases)
    {
        ReaderRig rig;
        rig.read(c.text);
        // Meta text 0 is the author and 2 the usage. A field that the block lacks reads as an
        // empty string.
        EXPECT_EQ(std::string(rig.pe.paraMan().getMetaText(0)), c.author) << c.text;
        EXPECT_EQ(std::string(rig.pe.paraMan().getMetaText(2)), c.usage) << c.text;
    }
}

TEST(PatchReader, LinesStartAfterTheMetaBlockEnd)
{
    ReaderRig rig;
    rig.read("#defaults=no\n/*@Meta\nAuthor:\n'A'\n*/\n#cm=Osc1\nCut=1\n");
    EXPECT_FLOAT_EQ(rig.value("Osc1", "Cut"), 1.f);
    EXPECT_FLOAT_EQ(rig.value("Env1", "Att"), 1.f);
    // Cut goes back to 0, so the 1 from the first read cannot hide what the second one does.
    rig.set("Osc1", "Cut", 0.f);
    rig.read("/*@Meta\nAuthor:\n'A'\n#cm=Osc1\nCut=1\n"); // no "*/": nothing after the meta value is read
    EXPECT_FLOAT_EQ(rig.value("Osc1", "Cut"), 0.f);
}

// The same text is read with the switch off and then on, so a difference in the overrides comes
// from the switch alone. Its last directive stands behind a section line and counts all the same.
TEST(PatchReader, DirectivesOnlyWhileSwitchedOn)
{
    ReaderRig rig;
    const std::string text =
        "!EDITOR_WIDTH=1234\n!SMOOTH_MIDI_CTRLS=LIGHT\n!INSTRUCTION_SET=AVX2\n#cm=Osc1\n!EDITOR=YES\n";
    rig.read(text);
    EXPECT_EQ(rig.pe.engine.getOverride(7), 0);
    EXPECT_EQ(rig.pe.engine.getOverride(0), 0);

    // The switch is turned off again right after the read, so it is on for this one text only.
    rig.pe.paraMan().setDirectivesEnabled(true);
    rig.read(text);
    rig.pe.paraMan().setDirectivesEnabled(false);
    // The overrides are looked up by number: 7 holds the editor width, 4 the smoothing, 9 the
    // instruction set and 0 the editor switch. Words are turned into numbers on the way, here
    // LIGHT into 1, AVX2 into 7 and YES into 1.
    EXPECT_EQ(rig.pe.engine.getOverride(7), 1234);
    EXPECT_EQ(rig.pe.engine.getOverride(4), 1);
    EXPECT_EQ(rig.pe.engine.getOverride(9), 7);
    EXPECT_EQ(rig.pe.engine.getOverride(0), 1);

    LogCapture log;
    rig.pe.paraMan().setDirectivesEnabled(true);
    // Values that do not fit are refused: an unknown instruction set is logged with the list of
    // valid names, and a height that is no number leaves override 8 at 0.
    rig.read("!INSTRUCTION_SET=MMX\n!EDITOR_HEIGHT=tall\n");
    rig.pe.paraMan().setDirectivesEnabled(false);
    EXPECT_TRUE(log.contains("'MMX' is not a known Intel instruction set. (SKALAR|SSE4.2|AVX|AVX2|AVX512F)"));
    EXPECT_EQ(rig.pe.engine.getOverride(8), 0);
}

TEST(PatchReader, RevisionOfTheTextMarksItOutdatedAndEndsTheLoadMessage)
{
    ReaderRig rig;
    std::vector<int32_t> loads;
    // Collects the values of the state messages that a module gets. A load sends two of them, 0
    // when it begins and the revision of the text when it ends.
    rig.env->onMessage = [&](HB_AOMessage message, int32_t value)
    {
        if (message == HB_Message_StateSet) loads.push_back(value);
    };
    rig.read("#defaults=no\n#cm=VAzad\nRev=22300\n");
    EXPECT_EQ(rig.pe.paraMan().getLoadedRevision(), 22300);
    EXPECT_FLOAT_EQ(rig.value("VAzad", "outDtd"), 1.f);
    rig.read("#defaults=no\n#cm=Osc1\nCut=1\n");
    EXPECT_FLOAT_EQ(rig.value("VAzad", "outDtd"), 0.f) << "each load starts not outdated";
    // The first pair ends with the 22300 from the text. The second text has no Rev line and ends
    // with the reader's own revision, so the older number does not stick.
    EXPECT_EQ(loads, (std::vector<int32_t>{0, 22300, 0, HB_ParaMan::kRevision}));
}

TEST(PatchReader, VersionLineSetsThePatchVersion)
{
    ReaderRig rig;
    rig.read("#Vers=1A\n");
    // The digits are read as hexadecimal, so "1A" is 26 and not 1.
    EXPECT_EQ(rig.pe.engine.getGlobalData()->version, 0x1Au);
}

// The key "Osc" carries no number and fits both modules, so only the selection decides which of
// them is written.
TEST(PatchReader, ModulePresetGoesIntoTheSelectedModuleOnly)
{
    patchtest::PatchEngine pe(
        [](enginetest::TestAudioMan& e)
        {
            for (const char* name : {"Osc1: Oscillator 1", "Osc2: Oscillator 2"})
                e.addModule(new patchtest::PatchModule(
                    &e, name, {floatParam("Cut", -12, 12, 0), floatParam("Res", 0, 1, 0.5f)}));
        });
    // Away from its default of 0.5, so a reset of parameters that the preset does not name would
    // show.
    pe.set("Osc2", "Res", 0.25f);
    const int32_t selected = pe.engine.findModuleIndex("Osc2");
    // The selection is itself a parameter and holds the module index as a float. It must be set
    // before a read in mode 2.
    pe.set("VAzad", "SelMod", static_cast<float>(selected));
    pe.read("#cm=Osc\nCut=3\n", 2);
    EXPECT_FLOAT_EQ(pe.value("Osc2", "Cut"), 3.f);
    EXPECT_FLOAT_EQ(pe.value("Osc2", "Res"), 0.25f) << "a module preset resets nothing";
    EXPECT_FLOAT_EQ(pe.value("Osc1", "Cut"), 0.f);

    // The second section would fit the selected module, yet Cut keeps the 3 from the read before,
    // because the reading stops at the first section that fits no module.
    pe.read("#cm=Env9\nCut=4\n#cm=Osc\nCut=5\n", 2); // a section of no module ends the reading
    EXPECT_FLOAT_EQ(pe.value("Osc2", "Cut"), 3.f);
}

// A selector is saved as a position in the list of source names that the text brings along, not as
// a position in the engine's list. The reader goes from the number to the name and from there to
// the engine's own position.
TEST(PatchReader, SourceSelectorsAreTranslatedThroughTheTextsList)
{
    patchtest::PatchEngine pe(
        [](enginetest::TestAudioMan& e)
        {
            e.addModule(new patchtest::PatchModule(&e, "Env1: Envelope 1", {floatParam("Att", 0, 1, 0)}, 2));
            e.addModule(new patchtest::PatchModule(
                &e, "Mod1: Modulation", {intParam("Src", 0, 20, 0, HB_ModSourceTables::kModSourceSelector)}));
        });
    const int32_t lfo2 = pe.engine.findModulationSource("LFO 2");
    // Src is 0 by default, so with a position of 0 the check below would pass even if nothing had
    // been read.
    ASSERT_GT(lfo2, 0);
    // the text's list: position 1 names "LFO 2" (blanks dropped on the way)
    pe.read("#nm=2\n#ms=none\n#ms=LFO 2\n#cm=Mod1\nSrc=1\n");
    EXPECT_FLOAT_EQ(pe.value("Mod1", "Src"), static_cast<float>(lfo2));
}

// Each load that begins starts another one from within its own begin message. The ninth read is
// refused and sends no such message, so the count stops at the limit, and then the open loads
// finish from the inside out.
TEST(PatchReader, NestingBeyondEightLevelsIsRefused)
{
    ReaderRig rig;
    int32_t begun = 0;
    const std::string text = "#defaults=no\n#cm=Osc1\nCut=2\n";
    rig.env->onMessage = [&](HB_AOMessage message, int32_t value)
    {
        // The message at the end of a load carries the revision and not 0, so only beginnings are
        // counted.
        if (message != HB_Message_StateSet || value != 0) return;
        ++begun;
        // The bound of 20 ends the recursion even if the limit did not hold, so the test fails
        // with a wrong count and not with a stack overflow.
        if (begun < 20) rig.read(text); // a module that loads while a load begins
    };
    LogCapture log;
    rig.read(text);
    EXPECT_EQ(begun, HB_ParaMan::kMaxStateInfoNesting);
    EXPECT_TRUE(log.contains("stateInfoLevel exceeds limit"));
    // The level is -1 while no load is running, so the refused read must not have left it raised
    // or lowered.
    EXPECT_EQ(rig.pe.paraMan().getStateInfoLevel(), -1);
    EXPECT_FLOAT_EQ(rig.value("Osc1", "Cut"), 2.f);
}

TEST(PatchReader, ModulePresetMessageReadsIntoTheGivenModuleAndRestoresTheSelection)
{
    ReaderRig rig;
    const int32_t env = rig.pe.engine.findModuleIndex("Env1");
    // A writable array, because the message takes its data as a plain void pointer, to which a
    // string literal does not convert.
    char text[] = "#cm=Env\nAtt=6\n";
    rig.pe.paraMan().receiveMessage(nullptr, 92, env, text);
    EXPECT_FLOAT_EQ(rig.value("Env1", "Att"), 6.f);
    EXPECT_FLOAT_EQ(rig.value("Osc1", "Cut"), 0.f);
    // The message selects Env1 for the read only. Afterwards SelMod has its earlier value, 0,
    // again.
    EXPECT_FLOAT_EQ(rig.value("VAzad", "SelMod"), 0.f);

    // Message 99 passes the patch version as its value and needs no data.
    rig.pe.paraMan().receiveMessage(nullptr, 99, 0x2B, nullptr);
    EXPECT_EQ(rig.pe.engine.getGlobalData()->version, 0x2Bu);
}

TEST(PatchReader, LockCommandsTakeAnIndexInRange)
{
    ReaderRig rig;
    HB_ParaMan& manager = rig.pe.paraMan();
    const int32_t cut = rig.pe.index("Osc1", "Cut");
    // Looks the record up at each call, so it reports the flag as it is at that moment.
    auto locked = [&] { return (manager.getParameterRecord(cut)->flags & kParamFlagLocked) != 0; };
    manager.receiveCommand("lock Parameter", std::to_string(cut).c_str());
    EXPECT_TRUE(locked());
    rig.read("#cm=Osc1\nCut=3\n");
    EXPECT_FLOAT_EQ(rig.value("Osc1", "Cut"), 0.f) << "a load leaves a locked parameter";
    // A negative index, an empty text, an index past the end and a word: each of them must leave
    // the lock in place.
    for (const char* bad : {"-1", "", "99999", "x"})
        manager.receiveCommand("unlock Parameter", bad);
    EXPECT_TRUE(locked());
    LogCapture log;
    manager.receiveCommand("unlock Parameter", std::to_string(cut).c_str());
    EXPECT_FALSE(locked());
    EXPECT_TRUE(log.contains("unlocked Cut"));
}

// Setting a parameter can make a module load a preset while the outer text is still being read.
// The outer load must still know afterwards which parameters its own text named, as it sets the
// others to their defaults at its end.
TEST(PatchReader, ANestedModulePresetLeavesTheOuterDefaultsInPlace)
{
    // Filled by the callback below, and needed afterwards to attach the handler, which itself uses
    // pe and so can only be set once pe exists.
    patchtest::PatchModule* trigger = nullptr;
    patchtest::PatchEngine pe(
        [&](enginetest::TestAudioMan& e)
        {
            trigger = new patchtest::PatchModule(
                &e, "Osc1: Oscillator 1",
                {floatParam("Cut", -12, 12, 0), intParam("Load", 0, 1, 0, kParamFlagNotifyModule)});
            e.addModule(trigger);
            e.addModule(new patchtest::PatchModule(&e, "Env1: Envelope 1", {floatParam("Att", 0, 10, 1)}));
        });
    char modulePreset[] = "#cm=Env\nAtt=6\n";
    trigger->onChanged = [&](int32_t index, float value)
    {
        // Parameter 1 is Load, whose flag makes the engine tell the module about changes. Asking
        // for the value 1 keeps a reset to 0 from starting the preset again.
        if (index == 1 && value == 1.f)
            pe.paraMan().receiveMessage(nullptr, 92, pe.engine.findModuleIndex("Env1"), modulePreset);
    };
    pe.set("Osc1", "Cut", 5.f);
    pe.read("#cm=Osc1\nLoad=1\n"); // Cut is not named: it gets its default after the nested load
    // The outer text does not name Att either, yet the 6 from the nested preset stays and is not
    // replaced by the default of 1.
    EXPECT_FLOAT_EQ(pe.value("Env1", "Att"), 6.f);
    EXPECT_FLOAT_EQ(pe.value("Osc1", "Cut"), 0.f);
}
