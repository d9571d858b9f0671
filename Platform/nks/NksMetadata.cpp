/*
 * Checks a plug-in's parameter description and serialises it to MessagePack. pack() runs check()
 * first and goes on only if it passes; check() stops at the first broken rule, taking the
 * parameter entries, then the performance mode, then the groups. In MessagePack a map or array
 * header states only a count, so each pack_map() or pack_array() here must be followed by exactly
 * that many entries, and adding a field means raising the number too.
 */
#include "Platform/nks/NksMetadata.h"

#include <msgpack.hpp>

namespace nks::metadata
{

namespace
{

bool isContinuous(Type t)
{
    return t == Type::kContinuous || t == Type::kContinuousBipolar;
}

bool isDiscrete(Type t)
{
    return t == Type::kDiscrete || t == Type::kDiscreteBipolar;
}

Result fail(Result::Id id, std::string message)
{
    return {id, std::move(message)};
}

Result checkEntry(uint32_t id, const ParameterInfo& p)
{
    const std::string which = "parameter " + std::to_string(id);
    // Styles 0 and 2 suit every type, 1 the continuous ones, 3 and 4 a toggle, and 5 to 7
    // kDiscrete alone: a kDiscreteBipolar entry with style 5 is refused.
    const bool styleFits = p.style == 0 || p.style == 2 || (p.style == 1 && isContinuous(p.type)) ||
                           ((p.style == 3 || p.style == 4) && p.type == Type::kToggle) ||
                           (p.style >= 5 && p.style <= 7 && p.type == Type::kDiscrete);
    if (p.style > 7 || !styleFits) return fail(Result::Id::InvalidStyle, which + ": style does not suit its type");
    if (isDiscrete(p.type) || p.type == Type::kToggle)
    {
        if (p.valueCount == 0 && p.displayValues.empty())
            return fail(Result::Id::MissingValues, which + ": stepped without values");
        // Either the count or the names may be given alone, but together they must agree: a count
        // of 4 with three names fails.
        if (p.valueCount != 0 && !p.displayValues.empty() && p.valueCount != p.displayValues.size())
            return fail(Result::Id::ValueCountMismatch, which + ": value count and display values disagree");
    }
    if (isDiscrete(p.type))
    {
        // The names stand in for a count of 0, so five names alone give n = 5. Toggles skip this
        // range test, so two values are fine for them but too few for a discrete type.
        const size_t n = p.valueCount ? p.valueCount : p.displayValues.size();
        if (n < 3 || n > 128) return fail(Result::Id::ValueCountOutOfRange, which + ": 3 to 128 values");
    }
    // A count alone satisfies the tests above, so valueCount 8 without names gets this far with
    // style 6 and is refused here.
    if ((p.style == 6 || p.style == 7) && p.displayValues.empty())
        return fail(Result::Id::MissingDisplayValues, which + ": icon style without display values");
    return {};
}

Result checkSection(const Section& s, const ParameterInfoMap& info)
{
    if (s.name.empty()) return fail(Result::Id::InvalidSection, "a section without a name");
    // One known parameter is enough; empty slots and unknown ids beside it are passed over. The
    // sign is tested before the cast, which would turn -1 into 4294967295, a possible key of the
    // map.
    for (const auto& [id, name] : s.parameters)
        if (id >= 0 && info.count(static_cast<uint32_t>(id))) return {};
    return fail(Result::Id::InvalidSection, "section " + s.name + " holds no valid parameter");
}

void packSection(msgpack::packer<msgpack::sbuffer>& pk, const Section& s)
{
    pk.pack_map(2);
    pk.pack("name");
    pk.pack(s.name);
    pk.pack("parameters");
    pk.pack_array(static_cast<uint32_t>(s.parameters.size()));
    // Empty slots are written too, with their negative id, so the parameters after them keep their
    // positions.
    for (const auto& [id, name] : s.parameters)
    {
        pk.pack_map(2);
        pk.pack("id");
        pk.pack(id);
        pk.pack("name");
        pk.pack(name);
    }
}

} // namespace

Result check(const Metadata& m)
{
    for (const auto& [id, p] : m.descriptiveInfo)
        if (Result r = checkEntry(id, p); r.id != Result::Id::Ok) return r;
    if (m.navigation.performanceMode.empty())
        return fail(Result::Id::UndefinedPerformanceMode, "the performance mode holds no section");
    for (const Section& s : m.navigation.performanceMode)
        if (Result r = checkSection(s, m.descriptiveInfo); r.id != Result::Id::Ok) return r;
    // Groups are optional, and a group may have no sections, but a section inside one meets the
    // same rules as in the performance mode.
    for (const Group& g : m.navigation.groups)
    {
        if (g.name.empty()) return fail(Result::Id::InvalidSection, "a group without a name");
        for (const Section& s : g.sections)
            if (Result r = checkSection(s, m.descriptiveInfo); r.id != Result::Id::Ok) return r;
    }
    return {};
}

Result pack(const Metadata& m, std::vector<uint8_t>& bytes)
{
    // Cleared before the check, so that an early return does not leave the result of a previous
    // call behind.
    bytes.clear();
    Result r = check(m);
    if (r.id != Result::Id::Ok) return r;
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> pk(&buffer);
    pk.pack_map(3);
    pk.pack("version");
    pk.pack(1);
    pk.pack("parameter_descriptive_info");
    pk.pack_map(static_cast<uint32_t>(m.descriptiveInfo.size()));
    for (const auto& [id, p] : m.descriptiveInfo)
    {
        // The key is the id as a number, unlike the text keys of the other maps. The std::map
        // yields ids in ascending order, so equal metadata packs to equal bytes.
        pk.pack(id);
        pk.pack_map(4);
        pk.pack("type");
        // The enum's number goes into the output, so renumbering Type would change the packed
        // format.
        pk.pack(static_cast<uint8_t>(p.type));
        pk.pack("style");
        pk.pack(p.style);
        pk.pack("value_count");
        pk.pack(p.valueCount);
        pk.pack("display_values");
        pk.pack(p.displayValues);
    }
    pk.pack("parameter_navigation");
    pk.pack_map(2);
    pk.pack("performance_mode");
    pk.pack_array(static_cast<uint32_t>(m.navigation.performanceMode.size()));
    for (const Section& s : m.navigation.performanceMode)
        packSection(pk, s);
    pk.pack("groups");
    pk.pack_array(static_cast<uint32_t>(m.navigation.groups.size()));
    for (const Group& g : m.navigation.groups)
    {
        pk.pack_map(2);
        pk.pack("name");
        pk.pack(g.name);
        pk.pack("sections");
        pk.pack_array(static_cast<uint32_t>(g.sections.size()));
        for (const Section& s : g.sections)
            packSection(pk, s);
    }
    bytes.assign(buffer.data(), buffer.data() + buffer.size());
    return r;
}

} // namespace nks::metadata
