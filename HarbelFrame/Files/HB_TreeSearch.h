#pragma once
/* findInTree: depth-first pre-order search over an HB_Tree: a node, then its children, then its
   next sibling (and so on along the sibling chain); the first node the predicate accepts, or null.
   Node is the tree's concrete class. The modal resonator finds its profile files with it. */

#include "Core/Objects/HB_Object.h"

template <class Node, class Predicate> Node* findInTree(Node* node, const Predicate& predicate)
{
    for (; node; node = static_cast<Node*>(node->getNextSibling()))
    {
        if (predicate(*node)) return node;
        if (Node* found = findInTree(static_cast<Node*>(node->getFirstChild()), predicate)) return found;
    }
    return nullptr;
}
