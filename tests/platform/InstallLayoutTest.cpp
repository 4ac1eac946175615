// Where a copy of Mimora finds its resources and its service control tool, for each way it
// can be laid out on disk, and which of those layouts the user could move.

#include "platform/Profile.h"
#include "platform/linux/LinuxBundle.h"
#include "support/TempHome.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mimora;
using mimora::test::TempHome;

TEST(InstallLayout, EachLayoutFindsItsResourcesToolAndPackage) {
    struct Case {
        const char* name;
        QStringList folders; // made inside a fresh root
        QString bin;         // the executables' folder, inside the root
        QString resources;   // expected, inside the root; empty: none
        QString launchctl;   // expected, inside the root
        QString package;     // expected bundle path, inside the root; empty: none
    };
    const std::vector<Case> cases = {
        {"build tree", {"build/bin/resources/backend"}, "build/bin", "build/bin/resources",
         "build/bin/mimora-launchctl", ""},
        {"system package", {"usr/bin", "usr/lib/mimora/resources/backend"}, "usr/bin", "usr/lib/mimora/resources",
         "usr/lib/mimora/mimora-launchctl", ""},
        {"tree installed by hand", {"opt/m/bin", "opt/m/share/mimora"}, "opt/m/bin", "opt/m/share/mimora",
         "opt/m/bin/mimora-launchctl", "opt/m"},
        // lib/mimora without its resources is some other program's folder, not ours.
        {"nothing", {"x/bin", "x/lib/mimora"}, "x/bin", "", "x/bin/mimora-launchctl", ""},
    };
    for (const Case& c : cases) {
        TempHome root;
        for (const QString& folder : c.folders)
            ASSERT_TRUE(QDir().mkpath(root.path() + "/" + folder));
        const QString bin = root.path() + "/" + c.bin;
        const auto inRoot = [&](const QString& path) { return path.isEmpty() ? path : root.path() + "/" + path; };

        const LinuxBundle bundle(bin, {}, QProcessEnvironment());
        EXPECT_EQ(bundle.resourceFolder(), inRoot(c.resources)) << c.name;
        EXPECT_EQ(bundle.bundlePath(), inRoot(c.package)) << c.name;
        EXPECT_EQ(linuxProfile(root.path(), 1000, {}, bin).launchctl, inRoot(c.launchctl)) << c.name;
    }
}
