#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

LogCapture::LogCapture()
{
    HB_STD::setLogSink(this);
}

LogCapture::~LogCapture()
{
    HB_STD::setLogSink(nullptr);
}

void LogCapture::write(const char* text, size_t length)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mText.append(text, length);
}

std::string LogCapture::text() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mText;
}

std::vector<std::string> LogCapture::lines() const
{
    std::vector<std::string> result;
    std::istringstream in(text());
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

bool LogCapture::contains(const std::string& piece) const
{
    return text().find(piece) != std::string::npos;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mText.clear();
}

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "q3test-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) mPath = made;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
}
