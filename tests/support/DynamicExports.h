#pragma once
// What a built shared object exports, read from its file (its ELF dynamic symbol table), and what
// a linker version script names: a plug-in must export exactly the names of its script.

#include <cxxabi.h>
#include <elf.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace dynamicexports
{

inline std::string demangled(const char* name)
{
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && text ? text : name;
    std::free(text);
    return result;
}

// Bytes [offset, offset + size) of a file; none when they lie outside it.
inline std::optional<std::vector<char>> readBytes(std::ifstream& in, uint64_t fileSize, uint64_t offset,
                                                  uint64_t size)
{
    if (offset > fileSize || size > fileSize - offset) return std::nullopt;
    std::vector<char> bytes(size);
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    if (!in) return std::nullopt;
    return bytes;
}

// The defined global and weak symbols of the dynamic symbol table, demangled; none when the file
// is no 64-bit ELF file or its tables lie outside it. Only the headers and the two tables are read.
inline std::optional<std::set<std::string>> definedExports(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const uint64_t fileSize = static_cast<uint64_t>(in.tellg());
    const auto head = readBytes(in, fileSize, 0, sizeof(Elf64_Ehdr));
    if (!head) return std::nullopt;
    Elf64_Ehdr header{};
    std::memcpy(&header, head->data(), sizeof(header));
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shentsize != sizeof(Elf64_Shdr))
        return std::nullopt;
    const auto table = readBytes(in, fileSize, header.e_shoff, uint64_t{header.e_shnum} * sizeof(Elf64_Shdr));
    if (!table) return std::nullopt;
    auto section = [&](size_t i)
    {
        Elf64_Shdr s{};
        std::memcpy(&s, table->data() + i * sizeof(Elf64_Shdr), sizeof(s));
        return s;
    };
    for (size_t i = 0; i < header.e_shnum; ++i)
    {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM) continue;
        if (symbols.sh_link >= header.e_shnum) return std::nullopt;
        const Elf64_Shdr strings = section(symbols.sh_link);
        const auto entries = readBytes(in, fileSize, symbols.sh_offset, symbols.sh_size);
        const auto names = readBytes(in, fileSize, strings.sh_offset, strings.sh_size);
        if (!entries || !names) return std::nullopt;
        std::set<std::string> exports;
        for (size_t at = sizeof(Elf64_Sym); at + sizeof(Elf64_Sym) <= entries->size();
             at += sizeof(Elf64_Sym))
        {
            Elf64_Sym symbol{};
            std::memcpy(&symbol, entries->data() + at, sizeof(symbol));
            const unsigned binding = ELF64_ST_BIND(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
            if (symbol.st_name >= names->size()) return std::nullopt;
            const char* name = names->data() + symbol.st_name;
            if (!std::memchr(name, '\0', names->size() - symbol.st_name)) return std::nullopt;
            exports.insert(demangled(name));
        }
        return exports;
    }
    return std::set<std::string>{};
}

// The names a version script's "global:" part gives: plain names ("clap_entry;") and the quoted
// names of its extern "C++" block, as they read demangled.
inline std::set<std::string> scriptNames(const std::string& path)
{
    std::ifstream in(path);
    std::set<std::string> names;
    bool global = false;
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "global:") global = true;
        if (first == "local:") global = false;
        if (!global) continue;
        const size_t open = line.find('"');
        if (open != std::string::npos && line.find("extern") == std::string::npos)
        {
            names.insert(line.substr(open + 1, line.find('"', open + 1) - open - 1));
            continue;
        }
        std::string name = first == "global:" ? "" : first;
        if (first == "global:") words >> name;
        const bool identifier =
            !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
        if (identifier && name.back() == ';') names.insert(name.substr(0, name.size() - 1));
    }
    return names;
}

} // namespace dynamicexports
