#pragma once
/* HB_InterComObject ("iCom"): short addressed text messages between the engine, its audio
   preferences and its editor.

   A message is one zero-terminated text "\@receivers\#subject\+value", written without escaping.
   Receivers are a comma-separated list of object-class names (kClassNames, bit k of the class
   flags) or names of single objects.

   Editor to engine: the editor sets the text as the value of parameter "iMSG"; the module parses
   it at once and delivers subject and value to the addressed modules (setParameterComplex).
   Engine to editor: queueMessage formats the text into a ring of capacity entries of entrySize
   bytes; the editor reads the unread count from "MSGqd" and pops texts by reading the data of
   "iMSGt".

   Limits: receiver names and the subject hold at most 31 characters, at most 8 receivers, the
   value at most 1023 characters, a whole text at most entrySize - 1 characters. Anything beyond
   is cut: further characters of a full field are dropped, receivers after the eighth are dropped,
   and a formatted text longer than a ring entry is cut at the entry's end.

   Threads: interComMutex is one mutex for the whole process. Posts come from the host's main
   thread, from the thread that saves a MIDI-learn result and from the render on the audio thread,
   so queueMessage only tries the mutex: when it is held the message is dropped, and logged unless
   the engine is rendering (the audio thread never logs). The
   editor's read loop looks at "MSGqd" (written atomically) without it, and only when messages
   wait holds it while it reads the count again and pops every counted message, so popping takes
   no lock of its own. Delivery of an "iMSG" text takes no lock and runs
   on the thread that sets the parameter. */

#include "Model/HB_AudioObject.h"

#include <cstdint>
#include <mutex>

class HB_InterComObject : public HB_AudioObject
{
  public:
    static constexpr int32_t kMaxReceivers = 8;
    static constexpr int32_t kNameFieldSize = 32;    // a receiver name or the subject
    static constexpr int32_t kValueFieldSize = 1024; // the value
    static constexpr int32_t kNumClassNames = 16;

    // Parameter indices.
    static constexpr int32_t kParamMessage = 0;  // "iMSG": a text for the engine
    static constexpr int32_t kParamTransmit = 1; // "iMSGt": pops a text for the editor
    static constexpr int32_t kParamQueued = 2;   // "MSGqd": unread messages

    // Name k addresses every object of class bit k.
    static const char* const kClassNames[kNumClassNames];

    static std::mutex interComMutex;

    // The fields one text parses into; every field starts empty.
    struct Message
    {
        char receivers[kMaxReceivers][kNameFieldSize];
        char subject[kNameFieldSize];
        char value[kValueFieldSize];
    };

    // Parses at most limit characters of text (up to its terminator) into message and returns the
    // number of receivers, at most kMaxReceivers.
    static int32_t parseInterComMessage(Message& message, const char* text, int32_t limit);
    // Writes "\@receiver\#subject\+value" into out (size bytes, always terminated, cut there).
    static void formatInterComMessage(char* out, size_t size, const char* receiver, const char* subject,
                                      const char* value);

    HB_InterComObject(HB_AudioMan* engine, const char* name, int32_t capacity, int32_t entrySize);
    ~HB_InterComObject() override;

    int32_t getVoiceDataSize() override { return 0; }
    int32_t getDataSize() override { return 0; }
    // Records 0 to 2, with the maxima reported from capacity and entrySize; none for other indices.
    const HB_parameter* getParamInfo(int32_t index) override;
    // kParamQueued: the unread count; none otherwise.
    void* getParameterPointer(int32_t index) override;
    // kParamTransmit: pops the oldest unread text, none when the ring is empty; none otherwise.
    void* getParameterData(int32_t index) override;
    // kParamMessage: parses data (at most size and entrySize characters) and delivers it.
    void setParameterComplex(int32_t index, const void* data, int32_t size) override;
    void setup(globalData*) override {}

    // Subject and value of the message being delivered; none outside a delivery.
    virtual const char* getMessageSubject();
    virtual const char* getMessageValue();
    // Posts "\@receiver\#subject\+value" for the editor; receiver may be a comma-separated list.
    // Never waits: while interComMutex is held elsewhere the message is dropped (logged off the
    // render).
    virtual void queueMessage(const char* receiver, const char* subject, const char* value);

  private:
    char* entry(int32_t index) const
    {
        return mRing + static_cast<size_t>(index) * static_cast<size_t>(mEntrySize);
    }
    void deliver(const Message& message, int32_t receiverCount);

    float mCount = 0.f;      // unread messages
    int32_t mReadIndex = 0;  // entry read last
    int32_t mWriteIndex = 0; // entry written last
    int32_t mCapacity;
    int32_t mEntrySize;
    char* mRing = nullptr; // mCapacity x mEntrySize bytes, tracked memory
    const char* mCurrentSubject = nullptr;
    const char* mCurrentValue = nullptr;
};
