#pragma once
/* Modal profiles: the ".qvmodal" text files that list a resonating body's modes.

   A profile holds, for a Left and a Right side, an "Initial" list of partials (ratio; gain dB;
   optional decay) and optionally a "Decay" list of the same partials measured later, from which
   decays are derived. parseModalProfile reads the text into a ModalResonatorModel (two tables);
   writeModelText writes a model back in the same format. LoadModalProfile finds a profile below
   the modal-profile folder (by its descriptor's path, else by its file name anywhere in the
   folder tree) and reads it into a caller's buffer.

   Everything here runs on the main thread (the module's idle step) and may allocate. Paths from
   descriptors come from presets and host state: only paths that stay inside the folder are
   joined to it; any other is looked up by its file name in the folder tree. */

#include "Effects/Modal/Quenta3_ModeProviders.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct HB_ProcessDescription;
struct HB_SampleFileDescriptor;

namespace Quenta3_HB_ModalResonator
{

inline constexpr int32_t kProfileTextCapacity = 16383; // bytes of a profile, without the terminator
inline constexpr int32_t kProfileLineChars = 127;

class iModeProviderFactory
{
  public:
    virtual ~iModeProviderFactory() = default;
    virtual resonator::MultiModeBlender createBlender() = 0;
};

// A profile's two sides; mode i = (i + 1, -120 dB, 1 / (i + 1)) with mode 0 at 0 dB when made.
class ModalResonatorModel : public iModeProviderFactory
{
  public:
    ModalResonatorModel() noexcept;
    resonator::MultiModeBlender createBlender() override
    {
        return resonator::MultiModeBlender(&left, &right);
    }
    // Left from the chain at position 0, Right at position 1 (modes and normalisation gain).
    void captureFrom(resonator::iModalModeProvider& chain) noexcept;

    resonator::ModalTable left;
    resonator::ModalTable right;
};

// One accepted data line.
struct ProfileEntry
{
    float ratio;
    float gain;
    float decay;
};

// Fills a table from a side's Initial and Decay lists.
void combineProfileParts(const std::vector<ProfileEntry>& initial, const std::vector<ProfileEntry>& decay,
                         resonator::ModalTable& table);
// One data line without spaces into entry; false when it breaks a rule.
bool parseProfileDataLine(const char* line, ProfileEntry& entry) noexcept;
void parseModalProfile(ModalResonatorModel& model, const char* text);
std::string writeModelText(const ModalResonatorModel& model);
// Sorts the 256 modes loudest first, keeping the order of equal gains.
void sortByDescendingGain(resonator::ModalTable& table);

// Reads the file into buffer (capacity bytes and a terminator); false when it does not exist,
// cannot be read or is longer than capacity (refused whole, logged).
bool readProfileFile(const std::filesystem::path& path, char* buffer, int32_t capacity);
// Finds and reads the descriptor's profile below folder; on a find by name the descriptor's path
// becomes the found file's path relative to the folder.
bool loadModalProfileFrom(const std::filesystem::path& folder, HB_SampleFileDescriptor& descriptor,
                          char* buffer, int32_t capacity);
// The same in the modal-profile folder of the engine's process description.
bool LoadModalProfile(HB_SampleFileDescriptor& descriptor, const HB_ProcessDescription* description,
                      char* buffer, int32_t capacity);
// The user's modal-profile folder for a process description (not created).
std::filesystem::path modalProfileFolder(const HB_ProcessDescription* description);

} // namespace Quenta3_HB_ModalResonator
