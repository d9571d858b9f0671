/*
 * Holds the prepared copy of a two-phase save, the option of the load in progress and the owned
 * preset adapters. prepare replaces the copy and fetch lends a pointer into it; the phase they
 * share only decides whether an out-of-order call is logged.
 */
#include "Engine/Manager/HB_AudioManStateExchange.h"

#include "Core/Log/HB_STD_Log.h"
#include "Patch/HB_PresetAdapter.h"

#include <cstring>
#include <exception>

HB_AudioManStateExchange::~HB_AudioManStateExchange()
{
    for (HB_PresetAdapter*& adapter : mAdapters)
    {
        delete adapter;
        adapter = nullptr;
    }
}

int32_t HB_AudioManStateExchange::prepare(const char* text, int32_t length)
{
    if (mCachePhase != 0) HB_STD::debugPrint("stateInfoCachePhase not 0 during prepare");
    mCache.clear();
    mCacheLength = 0;
    try
    {
        mCache.assign(text, text + length);
        // The terminator is stored but not counted: a length of 3 keeps four bytes and returns 3.
        mCache.push_back('\0');
        mCacheLength = length;
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("%s", e.what());
        mCache.clear();
        mCacheLength = 0;
    }
    mCachePhase = 1;
    return mCacheLength;
}

const char* HB_AudioManStateExchange::fetch(int32_t* length)
{
    if (mCachePhase != 1) HB_STD::debugPrint("stateInfoCachePhase not 1 during fetch");
    // A prepared empty text leaves just the terminator and length 0, so it ends in the null return
    // below, like a failed copy.
    if (!mCache.empty() && mCacheLength != 0)
    {
        if (length) *length = mCacheLength;
        mCachePhase = 0;
        // The bytes stay owned here, and the next prepare ends the pointer's validity.
        return mCache.data();
    }
    HB_STD::debugPrint("stateInfoCache was empty during fetchStateInfo");
    if (length) *length = 0;
    return nullptr;
}

uint8_t HB_AudioManStateExchange::swapLoading(uint8_t option) noexcept
{
    const uint8_t previous = mLoading;
    mLoading = option;
    return previous;
}

bool HB_AudioManStateExchange::addPresetAdapter(HB_PresetAdapter* adapter)
{
    if (!adapter) return false;
    for (HB_PresetAdapter*& place : mAdapters)
    {
        // Places are not emptied before destruction, so taking the first free one keeps
        // registration order, which decides between equal names in findPresetAdapter.
        if (place) continue;
        place = adapter;
        return true;
    }
    delete adapter; // a full registry drops further adapters
    return false;
}

HB_PresetAdapter* HB_AudioManStateExchange::findPresetAdapter(const char* name) const
{
    if (!name) return nullptr;
    for (HB_PresetAdapter* adapter : mAdapters)
        if (adapter && std::strcmp(adapter->getOriginName(), name) == 0) return adapter;
    return nullptr;
}
