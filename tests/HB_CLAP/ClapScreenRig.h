#pragma once
// What the on-screen tests of the product's editor share: the product plug-in in a rig, an alert
// runner that answers at once (a test skin is no installation, and the engine asks about it), and
// a fixture that opens the entry over fresh user folders (the editor scans them).

#include "ClapTestHost.h"
#include "Exchange/HB_Dialog.h"
#include "HB_CLAP_Entry.h"
#include "HB_CLAP_Plugin.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace claptest
{

struct ProductRig : PluginRig
{
    ProductRig() : PluginRig(clap_entry) {}
    HB_CLAP_Plugin* object() const { return static_cast<HB_CLAP_Plugin*>(clap::helpers::Plugin::from(plugin)); }
};

// Installed over the editor's own dialogs, which the editor installs when it opens: the editor never
// waits on an alert.
class InstantAlerts : public HB_Dialog::AlertRunner
{
  public:
    InstantAlerts() { HB_Dialog::installAlertRunner(this); }
    ~InstantAlerts() override { HB_Dialog::removeAlertRunner(this); }
    int32_t runAlert(const HB_Dialog::AlertRequest&) override { return 0; }
    std::optional<std::string> runOpenFilePanel(const HB_Dialog::FilePanelRequest&) override { return {}; }
};

struct ProductScreenTest : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(clap_entry.init("Quenta3.clap")); }
    void TearDown() override { clap_entry.deinit(); }
    TempFolder home;
    ScopedXdgFolders xdg{home.path()};
};

} // namespace claptest
