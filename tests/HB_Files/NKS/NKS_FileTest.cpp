/*
 * Saves preset data to a RIFF container on disk, reads it back, and checks that foreign, damaged
 * or incomplete input is refused. NKS_RiffFile holds the form type and an ordered list of chunks,
 * and NKS_File connects one to an NKS_Data through pointers and moves the content either way. A
 * new container goes through prepareChunks before it is written, and both objects must still exist
 * when read or write is called.
 */
#include "NKS/NKS_File.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{

// Fills all four parts of the data so that it can be written. The page is needed because a
// controller chunk without pages throws when packed, and the plugin state is passed with its
// length, here five bytes.
void fillNksFileData(NKS_Data& data)
{
    data.setSoundInfoString(&NISI::name, "Lead");
    data.setSoundInfoString(&NISI::vendor, "ostrel");
    data.setSoundInfoString(&NISI::deviceType, "INST");
    data.addBankChainEntry("Quenta3");
    data.addType("Synth Lead");
    data.controllerAssignment.addPage();
    data.pluginInfo.setIntValue(&PLID::vstMagic, 0x51336e6b);
    data.setPluginState("state", 5);
}

std::string nksFileBytes(const std::string& path)
{
    // Binary mode keeps line ends untranslated, which the byte comparison of whole files depends
    // on.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Prepares an empty container and writes it under a fixed name, so a test can look for the file
// even after write has thrown.
std::string nksWriteNew(const TempFolder& folder, NKS_Data& data)
{
    NKS_RiffFile riff("NIKS");
    NKS_File::prepareChunks(&riff);
    NKS_File file(&riff, &data);
    const std::string path = folder.path() + "/new.nksf";
    file.write(path);
    return path;
}

// Takes the container by value, so a temporary can be passed in and the caller's copy is left
// alone.
NKS_Data nksReadBack(NKS_RiffFile riff)
{
    NKS_Data data;
    NKS_File(&riff, &data).read();
    return data;
}

} // namespace

TEST(NKSFile, NewFileHoldsTheFourChunksInOrderAndReadsBack)
{
    TempFolder folder;
    NKS_Data data;
    fillNksFileData(data);
    const std::string path = nksWriteNew(folder, data);
    NKS_RiffFile riff = NKS_RiffFile::load(path);
    EXPECT_EQ(riff.getFormType(), "NIKS");
    std::vector<std::string> ids;
    for (const auto& chunk : riff.getChunks())
    {
        ids.push_back(chunk.id);
        // Each body starts with a four-byte version, 1 with its lowest byte first. The explicit
        // length is needed because the literal contains zero bytes.
        EXPECT_EQ(chunk.body.substr(0, 4), std::string("\x01\0\0\0", 4)) << chunk.id;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"NISI", "NICA", "PLID", "PCHK"}));
    EXPECT_EQ(NKS_RiffFile::fromBytes(nksFileBytes(path)).toBytes(), nksFileBytes(path));

    const NKS_Data read = nksReadBack(riff);
    EXPECT_EQ(read.soundInfo.getStringProperty(&NISI::name), "Lead");
    EXPECT_EQ(read.soundInfo.types, data.soundInfo.types);
    EXPECT_EQ(read.controllerAssignment.pages.size(), 1u);
    EXPECT_EQ(read.pluginInfo.findProperty(&PLID::vstMagic)->getIntValue(), 0x51336e6b);
    EXPECT_EQ(read.getPluginState(), "state");

    // chunks in reverse order and versions of 2, kept on writing back
    NKS_RiffFile reversed("NIKS");
    // Replacing the first body byte turns version 1 into 2. The reversed order shows that reading
    // finds chunks by id and not by position.
    for (auto it = riff.getChunks().rbegin(); it != riff.getChunks().rend(); ++it)
        reversed.addChunk(it->id, "\x02" + it->body.substr(1));
    NKS_Data again;
    NKS_File file(&reversed, &again);
    file.read();
    EXPECT_EQ(again.getPluginState(), "state");
    EXPECT_EQ(again.soundInfo.getStringProperty(&NISI::vendor), "ostrel");
    file.write(path);
    const NKS_RiffFile rewritten = NKS_RiffFile::load(path);
    for (const auto& chunk : rewritten.getChunks())
        EXPECT_EQ(chunk.body[0], '\x02') << chunk.id;
}

TEST(NKSFile, ForeignAndBrokenFilesAreRefused)
{
    NKS_Data data;
    NKS_RiffFile wave("WAVE");
    EXPECT_EQ(thrownMessage([&] { NKS_File(&wave, &data); }), "Not a NKS file");
    EXPECT_EQ(thrownMessage([&] { NKS_File::prepareChunks(&wave); }), "Not a NKS file");
    // Pointers are checked before the form type: the same "WAVE" container with null data reports
    // the missing data, not the wrong format.
    EXPECT_EQ(thrownMessage([&] { NKS_File(nullptr, &data); }), "NULL pointer reference to RIFF::File object");
    EXPECT_EQ(thrownMessage([&] { NKS_File(&wave, nullptr); }), "NULL pointer reference to NKS_Data object");

    TempFolder folder;
    NKS_Data full;
    fillNksFileData(full);
    NKS_RiffFile written = NKS_RiffFile::load(nksWriteNew(folder, full));
    // Reading fills the data chunk by chunk, so a missing last chunk is noticed after the others
    // were stored. A caller that catches the error holds partly filled data.
    NKS_RiffFile noState("NIKS");
    for (const auto& chunk : written.getChunks())
        if (chunk.id != "PCHK") noState.addChunk(chunk.id, chunk.body);
    NKS_Data partial;
    EXPECT_EQ(thrownMessage([&] { NKS_File(&noState, &partial).read(); }),
              "Broken NKS file (missing PCHK chunk)");
    EXPECT_EQ(partial.soundInfo.getStringProperty(&NISI::name), "Lead"); // what came before stays

    // The second row declares a body of 65535 bytes with four present. In the third, prepareChunks
    // leaves bodies of one byte, too short for the version.
    struct Case
    {
        const char* what;
        std::string bytes;
    } damaged[] = {
        {"short", "RIFF"},
        {"chunk past the end", std::string("RIFF\x20\0\0\0NIKSNISI\xff\xff\0\0\x01\0\0\0", 24)},
        {"bodies under four bytes",
         []
         {
             NKS_RiffFile riff("NIKS");
             NKS_File::prepareChunks(&riff);
             return riff.toBytes();
         }()},
        {"container size past the end", written.toBytes().substr(0, 40)},
    };
    // Parsing and reading run inside the same call, so either stage may refuse the bytes. Only the
    // fact that something is thrown is checked.
    for (const Case& test : damaged)
        EXPECT_NE(thrownMessage([&] { nksReadBack(NKS_RiffFile::fromBytes(test.bytes)); }), "(nothing thrown)")
            << test.what;
}

TEST(NKSFile, InvalidContentIsNotSaved)
{
    TempFolder folder;
    NKS_Data data;
    fillNksFileData(data);
    NKS_Data noVendor;
    noVendor.setSoundInfoString(&NISI::name, "x");
    noVendor.setSoundInfoString(&NISI::deviceType, "INST");
    noVendor.addBankChainEntry("B");
    noVendor.controllerAssignment.addPage();
    EXPECT_EQ(thrownMessage([&] { nksWriteNew(folder, noVendor); }),
              "Error! doValidateState missing required property \"vendor\"\n\n");
    // A save that fails validation must leave no file behind.
    EXPECT_FALSE(std::ifstream(folder.path() + "/new.nksf").good());

    NKS_RiffFile onlyNica("NIKS");
    // An existing chunk keeps its place and its body, and the missing ones are added after it in
    // the usual order. Id and body size are joined below, so "NICA1" means a body of one byte.
    onlyNica.addChunk("NICA", "x");
    NKS_File::prepareChunks(&onlyNica);
    std::vector<std::string> ids;
    for (const auto& chunk : onlyNica.getChunks())
        ids.push_back(chunk.id + std::to_string(chunk.body.size()));
    EXPECT_EQ(ids, (std::vector<std::string>{"NICA1", "NISI1", "PLID1", "PCHK1"}));
}
