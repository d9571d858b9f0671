/*
 * Keeps the texts of a progress report under one lock; the history starts with one element and
 * only grows, so back() always finds one.
 */
#include "Archives/HB_DisplayInfo.h"

namespace HB_DisplayInfo
{

void SingleReporterProgress::setText(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (history.back() != text) history.push_back(text);
}

std::string SingleReporterProgress::getText() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return history.back();
}

std::vector<std::string> SingleReporterProgress::getHistory() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return history;
}

} // namespace HB_DisplayInfo
