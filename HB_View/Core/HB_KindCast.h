#pragma once
/* A dynamic_cast for walks over many nodes of which few are of the kind looked for. A cast that
   fails runs through the whole of a deep class hierarchy, comparing type names; whether a dynamic
   type can be of the kind at all is found once and kept per thread, so a node of another type costs
   one table lookup. A node of the kind is still cast as dynamic_cast casts it. */

#include <typeinfo>
#include <unordered_map>

template <class Kind, class Node> Kind* kindCast(Node* node)
{
    if (!node) return nullptr;
    // by the type's own record: a type with two records is looked up once for each
    thread_local std::unordered_map<const std::type_info*, bool> canBeKind;
    const std::type_info* type = &typeid(*node);
    const auto known = canBeKind.find(type);
    if (known != canBeKind.end() && !known->second) return nullptr;
    Kind* cast = dynamic_cast<Kind*>(node);
    if (known == canBeKind.end()) canBeKind.emplace(type, cast != nullptr);
    return cast;
}
