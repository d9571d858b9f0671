#pragma once
/* What one editor's skin holds between script reads: the scripts it can switch to, the read
   limits, the cursors, the listen links its LISTENER lines made, the current file and theme, the
   object instance counter, the edit and switch flags and the message pane's text. GUI thread
   only. */

#include "Core/Control/HB_ViewControl.h"
#include "ViewMan/Input/HB_Cursor.h"
#include "ViewMan/Skin/HB_SkinReadLimits.h"
#include "ViewMan/Skin/HB_SkinScripts.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class HB_SkinState
{
  public:
    HB_SkinScripts& getScripts() { return mScripts; }
    const HB_SkinScripts& getScripts() const { return mScripts; }
    // What one read of a script file and all it reads may hold.
    HB_SkinReadLimits& getReadLimits() { return mReadLimits; }

    // The first cursor of a name is kept.
    void addCursor(HB_Cursor&& cursor);
    // Null (and a log line) for a name never added.
    HB_Cursor* getCursor(const std::string& name);
    const std::map<std::string, HB_Cursor>& getCursors() const { return mCursors; }
    HB_Cursor* getCurrentCursor() const { return mCurrentCursor; }
    // Answers the cursor before; the view manager's setCursor calls it.
    HB_Cursor* exchangeCurrentCursor(HB_Cursor* cursor) { return std::exchange(mCurrentCursor, cursor); }

    // Keeps a LISTENER line's link for the listening control.
    void keepListenLink(HB_ViewControl* listener, int index, const HB_ViewControl::ListenLink& link);

    const std::string& getCurrentFile() const { return mCurrentFile; }
    void setCurrentFile(const std::string& path) { mCurrentFile = path; }
    int32_t getThemeIndex() const { return mThemeIndex; }
    void setThemeIndex(int32_t index) { mThemeIndex = index; }
    int32_t getObjectInstanceCounter() const { return mObjectInstanceCounter; }
    void setObjectInstanceCounter(int32_t counter) { mObjectInstanceCounter = counter; }
    // Objects read while editing are edited and saved again.
    bool isEditing() const { return mEditing; }
    void setEditing(bool on) { mEditing = on; }
    bool isSwitching() const { return mSwitching; }
    void setSwitching(bool on) { mSwitching = on; }
    const std::string& getMessagePaneText() const { return mMessagePaneText; }
    void setMessagePaneText(std::string text) { mMessagePaneText = std::move(text); }

    static std::string getFileNamePart(const std::string& path);
    // Every "*placeholder*" replaced by parentName; false when the text holds none.
    static bool replacePlaceholder(std::string& text, const char* parentName);
    // "Skin.txt 05-03-2024 14-07-09.backup.txt" beside the script.
    static std::string getBackupPath(const std::string& scriptPath, const std::tm& localTime);

  private:
    HB_SkinScripts mScripts;
    HB_SkinReadLimits mReadLimits;
    std::map<std::string, HB_Cursor> mCursors;
    HB_Cursor* mCurrentCursor = nullptr; // borrowed from mCursors
    std::vector<std::unique_ptr<HB_ViewControl::ListenLink>> mListenLinks;
    std::string mCurrentFile;
    int32_t mThemeIndex = -1;
    int32_t mObjectInstanceCounter = 0;
    bool mEditing = false;
    bool mSwitching = false;
    std::string mMessagePaneText;
};
