#pragma once
/* The mapping between the product's tags and the NKS vocabularies, built from the tags
   database's NKS tables and owned by the tags description. Polymorphic: owners destroy it
   through this base. */

class NKS_Mapping
{
  public:
    virtual ~NKS_Mapping() = default;
};
