#pragma once
/* MidiProgram: one program of the MIDI program list that the instance record keeps for every
   engine of its plug-in ID. It holds a binary parameter snapshot (HB_ParamSnapshot.h) taken when
   the bank was built, so that a program change applies values without touching the disk.

   Built on the host's main thread; read by program changes on the audio thread while the list is
   published (HB_AudioManPrograms.cpp guards its replacement). */

#include <cstdint>
#include <memory>
#include <string>

struct MidiProgram
{
    static constexpr int32_t kNameSize = 64; // "bank:program name", at most 62 characters

    struct SnapshotFree
    {
        void operator()(uint8_t* block) const noexcept;
    };

    std::string path;          // full path of the preset file
    char name[kNameSize] = {}; // "%d:%d %s" without the file's extension
    int32_t bank = 0;          // 0: files directly in the folder; 1, 2, ...: its sub-folders
    int32_t program = 0;       // within the bank, from 0
    int32_t dataSize = 0;      // bytes of data: the snapshot's reported size + 4
    std::unique_ptr<uint8_t[], SnapshotFree> data; // tracked block
};
