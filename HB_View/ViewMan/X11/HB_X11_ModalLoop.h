#pragma once
/* HB_X11_ModalLoop: alerts and the file panel of one Linux editor. Each is a dialog panel over
   the editor; the call blocks the host's main thread in a nested loop on the editor's own X
   connection (its events and painting, nothing else of the tick, so queued tasks wait and boxes
   come one after the other) until the user answers, the panel is replaced, or the editor or its
   connection goes. The audio thread runs on meanwhile. A notice is the same panel without the
   loop: it stays until its OK is pressed, and the call returns at once. The loop installs itself
   as the alert runner while its editor lives. */

#include "Exchange/HB_Dialog.h"
#include "Exchange/HB_DialogPanel.h"

#include <filesystem>

class HB_X11_ViewMan;

class HB_X11_ModalLoop : public HB_Dialog::AlertRunner
{
  public:
    static constexpr int kStepMs = 16;
    static constexpr size_t kFilesPerPage = 12;

    explicit HB_X11_ModalLoop(HB_X11_ViewMan& viewMan);
    ~HB_X11_ModalLoop() override;
    HB_X11_ModalLoop(const HB_X11_ModalLoop&) = delete;
    HB_X11_ModalLoop& operator=(const HB_X11_ModalLoop&) = delete;

    // -1 when the alert ended without an answer.
    int32_t runAlert(const HB_Dialog::AlertRequest& request) override;
    std::optional<std::string> runOpenFilePanel(const HB_Dialog::FilePanelRequest& request) override;
    void showNotice(const HB_Dialog::AlertRequest& request) override;

    // The panel's description for a request (tests look at it); textLines: the lines its text takes
    // as the panel wraps it, 0 for an estimate from its length.
    static nlohmann::json describeAlert(const HB_Dialog::AlertRequest& request, int textLines = 0);
    // One page of a folder: sub-folders first, then the files the extensions allow (none: all),
    // each by name; "Up", paging and "Cancel" buttons.
    static nlohmann::json describeFolder(const HB_Dialog::FilePanelRequest& request,
                                         const std::filesystem::path& folder, size_t page);

    // Shows a description, with a marker left of its first label, and waits for its action;
    // nothing when it ended without one.
    std::optional<std::string> runDescription(const nlohmann::json& description, const char* name,
                                              HB_Dialog::Impl::PanelDelegate::Marker marker = {});

  private:
    // One step of the nested loop: waits for the connection, handles its events, paints. False
    // once the editor, its window or its connection is gone.
    bool step();

    HB_X11_ViewMan& mViewMan; // owns this loop
};
