#pragma once
/* A dynamic_cast for walks over many nodes of which few are of the kind looked for. A cast that
   fails runs through the whole of a deep class hierarchy, comparing type names; whether a dynamic
   type can be of the kind at all is found once and kept per thread, so a node of another type costs
   one table lookup. */

#include <typeinfo>
#include <unordered_map>

// Whether node's dynamic type is of the kind, as dynamic_cast would answer.
template <class Kind, class Node> bool isOfKind(Node& node)
{
    // by the type's own record: a type with two records is looked up once for each
    thread_local std::unordered_map<const std::type_info*, bool> canBeKind;
    const std::type_info* type = &typeid(node);
    auto known = canBeKind.find(type);
    if (known == canBeKind.end()) known = canBeKind.emplace(type, dynamic_cast<Kind*>(&node) != nullptr).first;
    return known->second;
}

// A node of the kind is still cast as dynamic_cast casts it.
template <class Kind, class Node> Kind* kindCast(Node* node)
{
    return node && isOfKind<Kind>(*node) ? dynamic_cast<Kind*>(node) : nullptr;
}
