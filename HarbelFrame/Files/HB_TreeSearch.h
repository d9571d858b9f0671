#pragma once
/* findTreeNode: depth-first search over an HB_Tree: a node, then its children, then its next
   sibling (and so on along the sibling chain). Node is the tree's concrete class. */

#include "Core/HB_Object.h"

template <class Node, class Predicate> Node* findTreeNode(Node* node, const Predicate& predicate)
{
    for (; node; node = static_cast<Node*>(node->getNextSibling()))
    {
        if (predicate(*node)) return node;
        if (Node* found = findTreeNode(static_cast<Node*>(node->getFirstChild()), predicate)) return found;
    }
    return nullptr;
}
