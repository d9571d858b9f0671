#pragma once
/* The exceptions of the NKS files: one kind per cause, all HB_Exception. */

#include "Core/Log/HB_Exception.h"

#define Q3_NKS_EXCEPTION(Name)                                                                               \
    class Name : public HB_Exception                                                                         \
    {                                                                                                        \
      public:                                                                                                \
        using HB_Exception::HB_Exception;                                                                    \
    };

Q3_NKS_EXCEPTION(ValueTypeException)          // a value of the wrong type; a null or unknown definition
Q3_NKS_EXCEPTION(ValueNotSetException)        // a required property or list missing
Q3_NKS_EXCEPTION(IndexOutOfBoundsException)   // a bank-chain, page or parameter index out of range
Q3_NKS_EXCEPTION(NotStandardConformException) // controller assignments NKS hosts reject
Q3_NKS_EXCEPTION(NullPointerException)        // a null file or data object
Q3_NKS_EXCEPTION(FormatException)             // not an NKS file, or a chunk missing

#undef Q3_NKS_EXCEPTION
