// The wire boss: the one wire input with the engine's wire texts connected. It lists the editor's
// wire inputs, keeps the clone chains and colours in the two texts and applies them when they
// come back from a preset, an undo step or the host.
#include "Controls/Racks/HB_View_WireIn.h"

#include "Controls/Racks/HB_View_WireOut.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// The mask that the broadcasts in this file pass, so counting, registering and the search for the
// boss address the same set of controls.
constexpr uint32_t kWireControlsMask = 2048;

// Travels as the untyped data of kMessageCountWires. The receiver casts the pointer straight to
// this type, so a sender must pass exactly this struct.
struct WireCounter
{
    int count = 0;
};

} // namespace

void HB_View_WireIn::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    HB_ViewControl::receiveMessage(sender, message, value, data);
    switch (message)
    {
    case kMessageViewInitialized: setUpAfterInitialisation(); break;
    case kMessageCountWires:
        // Two ways to count: with the value 99 (kCountAll) an input counts itself whatever it is
        // plugged into, with other values only if the sender is the output it hangs on.
        if (data && (value == kCountAll || static_cast<const void*>(mSource) == static_cast<const void*>(sender)))
            ++static_cast<WireCounter*>(data)->count;
        break;
    case kMessageFindWireBoss:
        // data points to the asker's pointer. The first boss to answer fills it and later ones
        // leave it alone; a boss that finds itself already entered is no conflict.
        if (data && (mHasSequencePort || mColourMap))
        {
            auto** place = static_cast<HB_View_WireIn**>(data);
            if (*place && *place != this)
                HB_STD::debugPrint("ALERT: Multiple Wirebosses!");
            else
                *place = this;
        }
        break;
    case kMessageRegisterWire:
        // The message counts only if data is the address of the sender's own list. The list is
        // then reached through the typed boss pointer and data is never cast.
        if (auto* boss = dynamic_cast<HB_View_WireIn*>(sender); boss && data == &boss->mWires)
        {
            mBoss = boss;
            // An input that is already listed keeps its slot and its key; only mBoss is set again.
            if (std::find(boss->mWires.begin(), boss->mWires.end(), this) != boss->mWires.end()) break;
            computeKey();
            // a wire made after the count (a clone made in the GUI editor) is appended, never
            // written past the list
            auto free = std::find(boss->mWires.begin(), boss->mWires.end(), nullptr);
            if (free != boss->mWires.end())
                *free = this;
            else
                boss->mWires.push_back(this);
        }
        break;
    case kMessageMoveWires:
        // Only an input plugged into the sending output follows. With a target name it moves to
        // that output, with null it is disconnected.
        if (static_cast<const void*>(sender) == static_cast<const void*>(mSource) && mSource)
        {
            if (const char* target = static_cast<const char*>(data))
            {
                setProperty("WireUp!", 0, target);
                char name[24];
                // Colour indices start at 0 but the colour names at 1: index 0 asks for "WireC1",
                // index 5 for "WireC6".
                std::snprintf(name, sizeof name, "WireC%d", mColourIndex + 1);
                HB_ViewMan* viewMan = getViewMan();
                // target is a full output name while findOutput takes the bare value name, so the
                // prefix is skipped here. The name sent must therefore begin with kNamePrefix.
                if (HB_View_WireOut* output = findOutput(target + std::strlen(HB_View_WireOut::kNamePrefix)); output && viewMan)
                    output->setWireColour(viewMan->getColour(name));
            }
            else
                disconnectWithUndo();
        }
        break;
    case kMessageRelinkWire: relink(dynamic_cast<HB_View_WireIn*>(sender), static_cast<HB_View_WireIn*>(data)); break;
    case kMessagePreferencesChanged: readPreferences(); break;
    case kMessageViewRemoved: HB_WireCacheUpdater::shared().stop(); break;
    case kMessageControlAdded:
        // Before the first registration the list is empty and setUpAfterInitialisation will fill
        // it; only a boss that already has a list must make it anew.
        if (mHasSequencePort && !mWires.empty()) registerWires();
        break;
    default: break;
    }
}

// Works in two passes: a broadcast counts the inputs, the list is made that long with null slots,
// and a second broadcast lets each input enter itself. A slot that nobody takes stays null, so
// loops over mWires must test for null.
void HB_View_WireIn::registerWires()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    if (!root) return;
    for (HB_View_WireIn* wire : mWires)
        if (wire) wire->mKey.clear(); // keys are handed out again in the same order
    // Starts at 1 for the boss itself, which registers by the direct call below, ahead of the
    // others, and so takes slot 0. With three other inputs counted the list gets four slots.
    WireCounter counter{1};
    broadcastMessage(kWireControlsMask, kMessageCountWires, kCountAll, &counter);
    mWires.assign(static_cast<size_t>(counter.count), nullptr);
    receiveMessage(this, kMessageRegisterWire, 0, &mWires);
    broadcastMessage(kWireControlsMask, kMessageRegisterWire, 0, &mWires);
}

// Runs at message 75. registerWires must come first, because it gives the boss the key that the
// colour lookup needs, and reSequenceWires last, because it looks up wires by key.
void HB_View_WireIn::setUpAfterInitialisation()
{
    if (mHasSequencePort) registerWires();
    if (mColourMap && mColourMap->contains(mKey))
        setProperty("WireColor", 0, mColourMap->get(mKey).c_str());
    else
    {
        shared().colourCounter += 1;
        // The counter is shared by the process and raised before use, so the first wire gets index
        // 1, the fifth 5 and the sixth 6 % 6 = 0.
        setWireColour(shared().colourCounter % kNumColours);
    }
    readPreferences();
    // mManaged is set by reSequenceWires, so a wire that has not been through it yet asks for no
    // picture here.
    if (shared().look.style == HB_Wires::kStyleNatural && mManaged)
    {
        requestWireCache();
        invalidateWire();
    }
    if (mSourceMissing)
    {
        // Value names are listed from mMin upwards: with mMin 1, a selected value of 3 is name 2.
        // An index outside the list gives an empty name.
        const int name = mSelectedIndex - mMin;
        const std::string valueName =
            name >= 0 && name < static_cast<int>(mValueNames.size()) ? mValueNames[static_cast<size_t>(name)] : "";
        mSource = findOutput(valueName);
        if (mSource)
        {
            mSourceMissing = false;
            updateWirePath(true);
            invalidateWire();
            raise(mSelectedIndex != 0);
        }
        else
            HB_STD::debugPrint("oopsie, still no Wiresource: %s - %s", getName(),
                               (std::string(HB_View_WireOut::kNamePrefix) + valueName).c_str());
    }
    reSequenceWires();
}

void HB_View_WireIn::sendColourText()
{
    if (!mColourMap) return;
    std::string text = mColourMap->toString();
    // Cut to one less than the parameter's size to leave room for the closing zero. A capacity of
    // 0 sets no limit.
    if (mTextCapacity > 0 && text.size() >= mTextCapacity) text.resize(mTextCapacity - 1);
    setAndSendParameterValue(kPortColours, text.c_str());
}

void HB_View_WireIn::updateWireTexts(HB_View_WireIn* changed)
{
    // Sender and target are both the changed wire, so relink makes each direct clone follow it to
    // its present output, or disconnects the clone if it has none. This must happen before the
    // text is built, or the text would hold the old chains.
    for (HB_View_WireIn* wire : mWires)
        if (wire && wire != changed && wire->mCloneSource == changed)
            wire->receiveMessage(changed, kMessageRelinkWire, 0, changed);
    mSequence.clear();
    for (HB_View_WireIn* wire : mWires)
    {
        if (!wire || !wire->mCloneSource) continue;
        // A clone with key "a1B" hanging on "c2D" adds "a1B>c2D:". Wires that are no clones add
        // nothing. reSequenceWires reads this format back, so change both together.
        mSequence += wire->mKey + ">" + wire->mCloneSource->mKey + ":";
        if (mColourMap) mColourMap->set(wire->mKey, std::to_string(wire->mColourIndex));
    }
    if (mTextCapacity > 0 && mSequence.size() >= mTextCapacity) mSequence.resize(mTextCapacity - 1);
    HB_STD::debugPrint("%s", mSequence.c_str());
    sendColourText();
    if (mHasSequencePort) setAndSendParameterValue(kPortSequence, mSequence.c_str());
}

// Passes the colour on to the direct clones, both in the map and in the controls, then stores the
// wire's own entry and sends the whole map.
void HB_View_WireIn::wireColourChanged(HB_View_WireIn* wire)
{
    if (!mColourMap || !wire) return;
    for (HB_View_WireIn* other : mWires)
        if (other && other != wire && other->mCloneSource == wire)
        {
            mColourMap->set(other->mKey, std::to_string(wire->mColourIndex));
            other->setWireColour(wire->mColourIndex);
        }
    mColourMap->set(wire->mKey, std::to_string(wire->mColourIndex));
    sendColourText();
}

void HB_View_WireIn::notifyBossAboutWireColourRemoval(HB_View_WireIn* wire)
{
    HB_STD::debugPrint("HB_View_WireIn::notifyBossAboutWireColourRemoval");
    if (!mColourMap || !wire) return;
    mColourMap->remove(wire->mKey);
    sendColourText();
}

// Returns the first match, or null for a key that no listed input has, which callers must expect
// of stored text.
HB_View_WireIn* HB_View_WireIn::findWireByKey(const std::string& key) const
{
    for (HB_View_WireIn* wire : mWires)
        if (wire && wire->mKey == key) return wire;
    return nullptr;
}

// Rebuilds all clone links from mSequence. The first loop takes colours from the map and drops
// every old link, then the text is parsed and links are set again, so a link that is not in the
// text is gone afterwards.
void HB_View_WireIn::reSequenceWires()
{
    if (!mHasSequencePort) return;
    // Read before the loop sets mManaged on the boss too, so on the boss's first run the loop
    // requests no pictures; the parser below tests each clone's own flag instead.
    const bool natural = shared().look.style == HB_Wires::kStyleNatural && mManaged;
    for (HB_View_WireIn* wire : mWires)
    {
        if (!wire) continue;
        if (mColourMap && mColourMap->contains(wire->mKey))
            wire->setColourProperty(std::atoi(mColourMap->get(wire->mKey).c_str()));
        wire->mManaged = true;
        if (!wire->mCloneSource) continue;
        // Invalidated before and after the path changes: the first call covers the area the old
        // path was drawn in, the second the new one.
        wire->invalidateWire();
        wire->mCloneSource = nullptr;
        wire->updateWirePath(true);
        if (natural) wire->requestWireCache();
        wire->invalidateWire();
    }
    // The links are already cleared here, so a text above 10000 characters leaves no clones at
    // all. Exactly 10000 is still parsed.
    if (mSequence.size() > kMaxSequenceLength)
    {
        HB_STD::debugPrint("HB_View_WireIn::reSequenceWires exceeds max length of 10kB");
        return;
    }
    HB_View_WireIn* clone = nullptr;
    bool readingSource = false;
    size_t start = 0;
    // Runs one step past the end, where a made-up ':' closes a last piece that has none of its
    // own. In "a1B>c2D:" the '>' at 3 yields the clone "a1B" and the ':' at 7 its source "c2D";
    // the empty piece after it makes no link.
    for (size_t at = 0; at <= mSequence.size(); ++at)
    {
        const char c = at < mSequence.size() ? mSequence[at] : ':';
        if (c != ':' && c != '>') continue;
        const std::string piece = mSequence.substr(start, at - start);
        start = at + 1;
        if (!readingSource)
            clone = findWireByKey(piece);
        else if (HB_View_WireIn* source = findWireByKey(piece);
                 clone && source && clone != source && clone->mSelectedIndex == source->mSelectedIndex)
        {
            // Reached only if both keys are known, differ and their selectors hold the same value.
            // Otherwise the entry is passed over and the wire stays without a clone source.
            clone->mCloneSource = source;
            clone->updateWirePath(true);
            clone->invalidateWire();
            if (shared().look.style == HB_Wires::kStyleNatural && clone->mManaged) clone->requestWireCache();
        }
        readingSource = c == '>';
    }
    for (HB_View_WireIn* wire : mWires)
        if (wire && !(mColourMap && mColourMap->contains(wire->mKey))) wire->setColourProperty(wire->mColourIndex);
}

// An orphan is a clone whose chain never ends at a plugged wire that is itself no clone. With A
// plugged, B on A and C on B, all three stay; D on E and E on D hold only each other, so both are
// reset.
void HB_View_WireIn::removeOrphanWires()
{
    HB_BoundedStringMap chains(kOrphanMapEntries);
    for (HB_View_WireIn* wire : mWires)
        if (wire && wire->mCloneSource) chains.set(wire->mKey, wire->mCloneSource->mKey);
    std::vector<std::string> plugged;
    for (HB_View_WireIn* wire : mWires)
        if (wire && wire->mSource && !wire->mCloneSource) plugged.push_back(wire->mKey);
    // everything that hangs, through any chain, on a plugged wire is no orphan
    while (!plugged.empty())
    {
        const std::string key = plugged.back();
        plugged.pop_back();
        // Several clones may hang on one key, and each lookup yields one of them. Removing it from
        // the map lets the next lookup find another and makes the loop end. What is left in chains
        // at the end are the orphans.
        while (chains.containsValue(key))
        {
            const std::string child = chains.getKeyForValue(key);
            chains.remove(child);
            plugged.push_back(child);
        }
    }
    HB_STD::debugPrint("orphan wires:\n");
    HB_ViewMan* viewMan = getViewMan();
    // True once any orphan has recorded an undo step. addParameterUndo stands to the left of the
    // || so that it runs for every orphan, even when this is already true.
    bool recorded = false;
    for (const std::string& key : chains.getKeys())
    {
        HB_STD::debugPrint("will remove orphan wire: %s\n", key.c_str());
        HB_View_WireIn* orphan = findWireByKey(key);
        if (!orphan) continue;
        // the first step is the pending edit, every further one joins it
        recorded = orphan->addParameterUndo(kPortWireParam) || recorded;
        // Without undo, since the old value was recorded just above.
        orphan->setSelector(0.f, false);
        orphan->clearColourProperty();
    }
    // One commit after the loop makes all removals a single undo step. During a wire edit the
    // commit is left out.
    if (recorded && viewMan && !shared().wireEdit) viewMan->commitPendingUndo();
}

// sender is the wire that leaves its place, target the input it was dropped on, or null. Clones of
// sender move over to target; target itself takes sender's place in the chain; other inputs do
// nothing.
void HB_View_WireIn::relink(HB_View_WireIn* sender, HB_View_WireIn* target)
{
    if (!sender) return;
    if (mCloneSource == sender && this != target)
    {
        if (target)
        {
            HB_STD::debugPrint("from %s", sender->getName());
            mCloneSource = target;
            HB_STD::debugPrint("to %s", target->getName());
            if (target->mSelectedIndex != mSelectedIndex)
                HB_STD::debugPrint("Proxy error!?! %s %d <-> %s %d", getName(), mSelectedIndex, target->getName(),
                                   target->mSelectedIndex);
            // A plugged target passes its output on to this clone, and the return skips the
            // disconnecting below. With no target, or one without an output, the clone is
            // unplugged.
            if (target->mSource)
            {
                setProperty("WireUp!", 0, target->mSource->getName());
                return;
            }
        }
        mSource = nullptr;
        mCloneSource = nullptr;
        disconnectWithUndo();
        return;
    }
    if (this == target)
    {
        if (sender->mCloneSource && sender->mCloneSource->mSelectedIndex != mSelectedIndex)
            HB_STD::debugPrint("Proxy error? %s %d <-> %s %d", getName(), mSelectedIndex,
                               sender->mCloneSource->getName(), sender->mCloneSource->mSelectedIndex);
        // If sender hung on X, this input now hangs on X. If sender was a clone of this very
        // input, the link would point to itself, so it becomes null.
        mCloneSource = sender->mCloneSource != this ? sender->mCloneSource : nullptr;
        updateWirePath(true);
        invalidateWire();
    }
}

// Fallback for an input that was given no boss. It first asks the others; if none answers, it
// tries to connect the two texts and become the boss itself.
void HB_View_WireIn::findBoss()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    if (!root) return;
    HB_STD::debugPrint("no wire boss found!!!");
    broadcastMessage(kWireControlsMask, kMessageFindWireBoss, 0, &mBoss);
    if (mBoss)
    {
        HB_STD::debugPrint("ALERT! Wireboss was not propagated!");
        return;
    }
    HB_STD::debugPrint("nope, none here");
    connectWireParameters();
    if (!mHasSequencePort || !mColourMap)
    {
        HB_STD::debugPrint("can't find wire parameters...");
        return;
    }
    // Runs the setup of message 75 on this input. Its registerWires call already sets mBoss to
    // this, so the broadcast after it mainly shows up a second boss.
    receiveMessage(this, kMessageViewInitialized, 0, nullptr);
    broadcastMessage(kWireControlsMask, kMessageFindWireBoss, 0, &mBoss);
    if (mBoss)
        HB_STD::debugPrint("You, %s Wireboss is %s", getName(), mBoss->getName());
    else
        HB_STD::debugPrint("still no boss :-(");
}

// Finds the two parameters by their long names. Either may be absent, so the caller has to check
// both ports afterwards.
void HB_View_WireIn::connectWireParameters()
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!bridge) return;
    for (int32_t i = 0; i < bridge->getNumParameters(); ++i)
    {
        const HB_parameter* p = bridge->getParamInfo(i, false);
        if (!p) continue;
        if (std::strcmp(p->longName, "WireSequence") == 0) connectParameterPort(kPortSequence, p);
        if (std::strcmp(p->longName, "WireColorMap") == 0) connectParameterPort(kPortColours, p);
    }
}
